// A board as the plot dialect can say it: apertures of three shapes and
// whole-mil sizes, flashes and draws, and the filled dots of regions and of
// shapes no aperture of the dialect can stamp.
#pragma once

#include <string_view>
#include <vector>

#include "importer/rs274x.h"
#include "importer/span_set.h"

namespace importer {

struct dialect_aperture {
    char shape;  // 'C', 'R' or 'O'
    int size1, size2, size3;
    auto operator<=>(const dialect_aperture&) const = default;
};

// How many dots wide the plotter strokes a draw with a round aperture of
// size n: twice half of n, rounded to even, and one.
inline int stroked_width(int n) { return 2 * (n / 2 + (n % 2 && (n / 2) % 2)) + 1; }

struct board {
    std::vector<dialect_aperture> apertures;
    struct flash {
        int aperture, x, y;
    };
    struct draw {
        int aperture, x1, y1, x2, y2;
    };
    std::vector<flash> flashes;
    std::vector<draw> draws;
    span_set fills;  // drawn line by line with a 1-mil round aperture
    note_counts notes;
};

// The board an RS-274X text draws; throws import_error for a file it cannot read.
board read_rs274x(std::string_view text);

}  // namespace importer
