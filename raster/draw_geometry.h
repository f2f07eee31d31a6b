// The real-arithmetic set-up of a draw: its half width, stroke direction,
// the four rounded corners sorted by Y, and the three slabs of an oblique
// draw. Computed once it is the same integers whoever asks.
#pragma once

#include <array>
#include <cstdint>

#include "gerber/plot_lists.h"

namespace raster {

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
    int x_min, x_max;         // over the four corners
    bool axis_parallel;       // equal X or equal Y (a point draw too)
    std::array<slab_edges, 3> slabs;  // top, bottom, middle; oblique draws only
};

draw_geometry geometry_of(const gerber::draw_rec& draw);

// Nearest integer, an exact half going to the even neighbour.
std::int16_t round_even(double value);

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

private:
    struct edge {
        int x = 0, sx = 0, diagonal = 0, straight = 0, error = 0;
        bool x_major = false;
        void start(int x0, int x1, int dy);
        void step_to_next_line(int& y, int sy);
    };
    edge a_, b_;
    int y_ = 0, sy_ = 0, end_y_ = 0;
    bool done_ = true;
};

}  // namespace raster
