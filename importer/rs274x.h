// An RS-274X file read into what the plot dialect can say: apertures of
// three shapes and whole-mil sizes, flashes and draws, and the filled dots of
// regions and of shapes no aperture of the dialect can stamp.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "importer/macro.h"
#include "importer/span_set.h"

namespace importer {

struct dialect_aperture {
    char shape;  // 'C', 'R' or 'O'
    int size1, size2, size3;
    auto operator<=>(const dialect_aperture&) const = default;
};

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
    // What was approximated or dropped, with counts, for the summary.
    std::map<std::string, long> notes;
};

// Throws import_error for a file it cannot read.
board read_rs274x(std::string_view text);

}  // namespace importer
