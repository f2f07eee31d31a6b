// A board as the plot dialect can say it: apertures of three shapes and
// whole-mil sizes, flashes and draws, and the filled dots of regions and of
// shapes no aperture of the dialect can stamp.
#pragma once

#include <cmath>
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
// How far the plotter moves a draw's ends across it: half of n, rounded to even.
inline int stroke_half(int n) { return (stroked_width(n) - 1) / 2; }
// The direction of a draw of (dx, dy), neither 0, and how wide, on
// average, the plotter strokes it when it moves the draw's ends h dots
// across it, to the nearest dots, which makes the band's two edges: each
// line's span takes the dots of both edges. Worked out once for a draw, as
// its widths for several h are compared.
class oblique_draw {
public:
    oblique_draw(int dx, int dy)
    {
        const double x = dx, y = dy, length = std::sqrt(x * x + y * y);
        ux_ = x / length, uy_ = y / length;
        // The plotter turns by minus the arc tangent of dx / dy: the cosine is |uy|.
        turned_ = dy > 0 ? -ux_ : ux_;
    }
    double stroked_width(int h) const
    {
        const double across_x = std::nearbyint(h * std::abs(uy_)), across_y = std::nearbyint(h * turned_);
        return 2 * std::abs(across_y * ux_ - across_x * uy_) + std::abs(uy_);
    }

private:
    double ux_, uy_, turned_;
};

// How wide, on average, the plotter strokes a draw of (dx, dy), neither 0,
// with a round aperture of size n.
inline double oblique_stroked_width(int n, int dx, int dy) { return oblique_draw(dx, dy).stroked_width(stroke_half(n)); }

// Where the middle of the dots the plotter stamps for a flash of `a` lies
// from the flash's place: an even width or height of a rectangle puts its
// extra dot left of or above the place, and an even circle is drawn a dot
// narrower, a line above it. An obround is taken as centred: its bitmap
// comes a dot smaller in some sizes and not in others.
inline point stamp_centre(const dialect_aperture& a)
{
    if (a.shape == 'C')
        return {0, a.size1 % 2 == 0 ? 1.0 : 0.0};
    if (a.shape == 'R')
        return {a.size1 % 2 == 0 ? -0.5 : 0.0, a.size2 % 2 == 0 ? 0.5 : 0.0};
    return {0, 0};
}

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

// The board an RS-274X text draws, parsed on up to `threads` threads, the
// caller's among them (a large set of dots is merged on as many as
// fill_threads gives); throws import_error for a file it cannot read.
board read_rs274x(std::string_view text, dot_limit within = {}, unsigned threads = 1);

}  // namespace importer
