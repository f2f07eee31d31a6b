// The band index's set-up of a draw: its half width, stroke direction, the
// four rounded corners sorted by Y, and the three slabs of an oblique draw,
// with a slab walker that skips to a band and counts a flat edge's column
// steps at once. Computed once it is the same integers whoever asks; kept
// small, as a plot holds the set-up of every draw at once. The literal band
// walk has a plain geometry of its own, which the differential test holds
// this one against.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace raster {

// What the set-up reads of a draw.
struct draw_ends {
    std::int16_t width, x1, y1, x2, y2;
};

struct corner {
    std::int16_t x, y;  // x relative to the line start, y in plot units
};

// Two edges that start on one line and end on another.
struct slab_edges {
    std::int16_t xa0, ya0, xa1, ya1;
    std::int16_t xb0, yb0, xb1, yb1;
};

struct draw_geometry {
    std::array<corner, 4> k;  // highest first; each X moved with its Y
    std::int16_t i_x;         // edge 1-3 at the height of corner 2
    std::int16_t j_x;         // edge 2-4 at the height of corner 3
    bool axis_parallel;       // equal X or equal Y (a point draw too)
    bool corner2_left;        // corner 2 lies left of corner 1

    // Over the four corners, from 25000 and -25000.
    int x_min() const;
    int x_max() const;
    // 0 the top, 1 the bottom, 2 the middle slab; oblique draws only.
    slab_edges slab(int which) const;
};

// Inline, as the raster asks for each in every band a draw reaches.
inline int draw_geometry::x_min() const
{
    int x = 25000;
    for (const corner& p : k)
        x = std::min<int>(x, p.x);
    return x;
}

inline int draw_geometry::x_max() const
{
    int x = -25000;
    for (const corner& p : k)
        x = std::max<int>(x, p.x);
    return x;
}

inline slab_edges draw_geometry::slab(int which) const
{
    const corner c1 = k[0], c2 = k[1], c3 = k[2], c4 = k[3];
    const corner i{i_x, c2.y}, j{j_x, c3.y};
    // The slab edge on an edge from corner 2 is edge A when corner 2 lies
    // left of corner 1; otherwise the other one is. Either way A is the left.
    auto edges = [this](corner from2, corner to2, corner from_other, corner to_other) {
        if (!corner2_left)
            std::swap(from2, from_other), std::swap(to2, to_other);
        return slab_edges{from2.x, from2.y, to2.x, to2.y, from_other.x, from_other.y, to_other.x, to_other.y};
    };
    switch (which) {
    case 0: return edges(c1, c2, c1, i);
    case 1: return edges(j, c4, c3, c4);
    default: return edges(c2, j, i, c3);
    }
}

// Corner X relative to line dot 0 at plot X `x_offset`.
draw_geometry geometry_of(const draw_ends& draw, int x_offset);

// Nearest integer, an exact half going to the even neighbour. Adding and
// taking away 1.5 x 2^52 leaves no fraction, rounded as every sum is: to
// the nearest, an exact half to the even one (for |value| below 2^51).
inline std::int16_t round_even(double value)
{
    constexpr double shift = 6755399441055744.0;
    return static_cast<std::int16_t>((value + shift) - shift);
}

std::int16_t edge_x_at(std::int16_t xa, std::int16_t ya, std::int16_t xb, std::int16_t yb, std::int16_t y);

// Steps the two edges of a slab a line at a time, giving the one span of
// each line from ya0 to ya1 in turn.
class slab_walker {
public:
    slab_walker() = default;  // walks nothing
    explicit slab_walker(const slab_edges& e);
    bool done() const { return done_; }
    int y() const { return y_; }
    int xa() const { return a_.x; }
    int xb() const { return b_.x; }
    void advance();
    // On to line y when the walk has not reached it yet, or done when the
    // slab ends before it: the state advancing line by line would leave.
    void skip_to(int y);
    // The columns of edge A and edge B on the next `lines` lines, or on as
    // many as the slab has left, the i-th of them at xa[-i] and xb[-i]; then
    // on past them where advance() would leave the walk, a flat edge's
    // column steps to each line counted at once rather than taken one by
    // one. How many lines. Each edge's kind is fixed for the walk and a step
    // takes no branch on an error: the raster calls it for every oblique
    // draw in every band. advance() is the plain walk it is held against.
    int take_columns(int lines, int* xa, int* xb);

private:
    struct edge {
        int x = 0, sx = 0, diagonal = 0, straight = 0, error = 0;
        bool x_major = false;
        // A flat edge, once on a line step, takes `run` or `run + 1` column
        // steps to each next line: one more when the error is below `longer`.
        int run = 0, longer = 0;
        bool on_line_step = false;
        void start(int x0, int x1, int dy);
        void step_to_next_line(int& y, int sy);
        void count_to_next_line();
        // count_to_next_line() of an edge of the given kind, a flat one
        // already on a line step.
        template <bool flat>
        void next_line();
        void jump(int lines);
    };
    template <bool a_flat, bool b_flat>
    int take_columns_as(int lines, int* xa, int* xb);

    edge a_, b_;
    int y_ = 0, sy_ = 0, end_y_ = 0;
    bool done_ = true;
};

// Column steps with a negative error only add to it: so many are taken
// before the step that changes line. Right after a line step the error lies
// within one straight step of the same place every time, so the count is
// `run` or one more.
inline void slab_walker::edge::count_to_next_line()
{
    if (!x_major) {  // one step a line
        if (error >= 0) {
            x += sx;
            error += diagonal;
        } else {
            error += straight;
        }
        return;
    }
    const int two_dy = straight, two_dx = straight - diagonal;
    int n;
    if (on_line_step)
        n = 1 + run + (error < longer ? 1 : 0);
    else
        n = 1 + (error < 0 ? (-error + two_dy - 1) / two_dy : 0);
    on_line_step = true;
    x += sx * n;
    error += two_dy * n - two_dx;
}

// Masks from the error's sign rather than a choice: which way a step goes
// is a toss-up that a branch would miss. The step's constant is added to
// the error beside the mask being made, so that the chain from one line's
// error to the next is a shift, an and and an add. The error and `longer`
// stay within a few times an edge's length, far from overflowing a sum.
template <bool flat>
inline void slab_walker::edge::next_line()
{
    if constexpr (flat) {
        const int longer_run = (error - longer) >> 31;  // all ones when it takes run + 1 column steps
        const int columns = 1 + run;
        x += sx * columns + (sx & longer_run);
        const int along = error + (straight * columns - (straight - diagonal));
        error = along + (straight & longer_run);
    } else {
        const int stays = error >> 31;  // all ones when a negative error keeps the column
        x += sx & ~stays;
        const int along = error + diagonal;
        error = along + ((straight - diagonal) & stays);
    }
}

}  // namespace raster
