#include "raster/draw_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace raster {

std::int16_t edge_x_at(std::int16_t xa, std::int16_t ya, std::int16_t xb, std::int16_t yb, std::int16_t y)
{
    if (ya == yb)
        return xa;
    double t = static_cast<double>(ya - y) / static_cast<double>(ya - yb);
    return static_cast<std::int16_t>(xa + round_even(t * static_cast<double>(xb - xa)));
}

draw_geometry geometry_of(const draw_ends& draw, int x_offset)
{
    draw_geometry g{};
    const double h = round_even(draw.width / 2.0);
    const double angle = draw.y1 == draw.y2 ? std::atan(10000.0)
                                            : -std::atan(static_cast<double>(draw.x1 - draw.x2) /
                                                         static_cast<double>(draw.y1 - draw.y2));
    const double c = std::cos(angle), s = std::sin(angle);
    const int rx1 = draw.x1 - x_offset, rx2 = draw.x2 - x_offset;
    g.k = {{
        {round_even(rx1 - h * c), round_even(draw.y1 - h * s)},
        {round_even(rx1 + h * c), round_even(draw.y1 + h * s)},
        {round_even(rx2 + h * c), round_even(draw.y2 + h * s)},
        {round_even(rx2 - h * c), round_even(draw.y2 - h * s)},
    }};
    // Bubble sort, greatest Y first, swapping only on a strictly greater Y.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < g.k.size(); ++i)
            if (g.k[i + 1].y > g.k[i].y) {
                std::swap(g.k[i], g.k[i + 1]);
                swapped = true;
            }
    }
    g.axis_parallel = draw.x1 == draw.x2 || draw.y1 == draw.y2;
    if (g.axis_parallel)
        return g;
    const corner c1 = g.k[0], c2 = g.k[1], c3 = g.k[2], c4 = g.k[3];
    g.i_x = edge_x_at(c1.x, c1.y, c3.x, c3.y, c2.y);
    g.j_x = edge_x_at(c2.x, c2.y, c4.x, c4.y, c3.y);
    g.corner2_left = c2.x < c1.x;
    return g;
}

int draw_geometry::x_min() const
{
    int x = 25000;
    for (const corner& p : k)
        x = std::min<int>(x, p.x);
    return x;
}

int draw_geometry::x_max() const
{
    int x = -25000;
    for (const corner& p : k)
        x = std::max<int>(x, p.x);
    return x;
}

slab_edges draw_geometry::slab(int which) const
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

void slab_walker::edge::start(int x0, int x1, int dy)
{
    x = x0;
    sx = x0 < x1 ? 1 : -1;
    const int dx = std::abs(x1 - x0);
    x_major = dx > dy;
    if (x_major) {
        diagonal = 2 * (dy - dx);
        straight = 2 * dy;
        error = 2 * dy - dx;
        if (dy > 0) {
            run = (dx - dy) / dy;
            longer = 2 * (dx - dy) - 2 * dy * run + 2 * dy - 2 * dx;
        }
    } else {
        diagonal = 2 * (dx - dy);
        straight = 2 * dx;
        error = 2 * dx - dy;
    }
}

void slab_walker::edge::step_to_next_line(int& y, int sy)
{
    const int from = y;
    while (y == from) {
        if (x_major) {
            if (error >= 0) {
                y += sy;
                error += diagonal;
            } else {
                error += straight;
            }
            x += sx;
        } else {
            if (error >= 0) {
                x += sx;
                error += diagonal;
            } else {
                error += straight;
            }
            y += sy;
        }
    }
}

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)  // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

// The error stays within [2 minor - 2 major, 2 minor) all along the walk,
// which fixes how many minor steps any number of major steps takes.
void slab_walker::edge::jump(int lines)
{
    const std::int64_t j = lines;
    if (x_major) {
        const std::int64_t two_dy = straight, two_dx = straight - diagonal;
        // Column steps until the j-th line step.
        const std::int64_t need = two_dx * (j - 1) - error;
        const std::int64_t n = 1 + (need > 0 ? (need + two_dy - 1) / two_dy : 0);
        x += static_cast<int>(sx * n);
        error += static_cast<int>(two_dy * n - two_dx * j);
        on_line_step = true;
    } else {
        const std::int64_t two_dx = straight, two_dy = straight - diagonal;
        const std::int64_t m = floor_div(error + two_dx * (j - 1), two_dy) + 1;  // column steps
        x += static_cast<int>(sx * m);
        error += static_cast<int>(two_dx * j - two_dy * m);
    }
}

slab_walker::slab_walker(const slab_edges& e)
{
    // Start and end columns are ordered apart, so edge A runs between the
    // two left ends.
    int xa0 = e.xa0, xb0 = e.xb0, xa1 = e.xa1, xb1 = e.xb1;
    if (xa1 > xb1)
        std::swap(xa1, xb1);
    if (xa0 > xb0)
        std::swap(xa0, xb0);
    done_ = false;
    y_ = e.ya0;
    end_y_ = e.ya1;
    sy_ = e.ya0 < e.ya1 ? 1 : -1;
    const int dy = std::abs(e.ya1 - e.ya0);
    a_.start(xa0, xa1, dy);
    b_.start(xb0, xb1, dy);
}

void slab_walker::advance()
{
    if (y_ == end_y_) {
        done_ = true;
        return;
    }
    const int from = y_;
    a_.step_to_next_line(y_, sy_);
    y_ = from;
    b_.step_to_next_line(y_, sy_);
}

void slab_walker::skip_to(int y)
{
    if (done_ || (y - y_) * sy_ <= 0)
        return;
    if ((end_y_ - y) * sy_ < 0) {
        done_ = true;
        return;
    }
    const int lines = (y - y_) * sy_;
    a_.jump(lines);
    b_.jump(lines);
    y_ = y;
}

}  // namespace raster
