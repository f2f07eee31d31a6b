#include "raster/stroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "device/bands.h"
#include "platform/transcript.h"
#include "raster/stamp.h"

namespace raster {

namespace {

// To the nearest integer, an exact half to the even neighbour (the
// library's rounding in its default mode).
int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

struct point {
    int x, y;  // x from dot 0 of the line, y in plot units
};

// The corners of the rectangle a draw sweeps: each end moved half the width
// either way across the draw, ordered highest first, corners of equal
// height keeping their order.
std::array<point, 4> swept_corners(const gerber::draw_rec& d)
{
    const double half = nearest(d.width / 2.0);
    const double angle = d.y1 == d.y2 ? std::atan(10000.0)
                                      : -std::atan(static_cast<double>(d.x1 - d.x2) / static_cast<double>(d.y1 - d.y2));
    const double across_x = half * std::cos(angle), across_y = half * std::sin(angle);
    const int x1 = d.x1 - device::x_offset, x2 = d.x2 - device::x_offset;
    std::array<point, 4> corners{{
        {nearest(x1 - across_x), nearest(d.y1 - across_y)},
        {nearest(x1 + across_x), nearest(d.y1 + across_y)},
        {nearest(x2 + across_x), nearest(d.y2 + across_y)},
        {nearest(x2 - across_x), nearest(d.y2 - across_y)},
    }};
    std::stable_sort(corners.begin(), corners.end(), [](point a, point b) { return a.y > b.y; });
    return corners;
}

// Where the edge from `from` to `to` crosses line y.
int crossing(point from, point to, int y)
{
    if (from.y == to.y)
        return from.x;
    const double t = static_cast<double>(from.y - y) / static_cast<double>(from.y - to.y);
    return from.x + nearest(t * (to.x - from.x));
}

void fill_rectangle(int bottom, int top, int x_min, int x_max)
{
    bottom = std::max(bottom, 0);
    top = std::min(top, device::mils_per_band - 1);
    x_min = std::max(x_min, 0);
    x_max = std::min(x_max, device::plot_line_length - 1);
    const bool negative = plot_negative;
    for (int line = bottom; line <= top; ++line) {
        std::uint8_t* out = current_line(line);
        for (int x = x_min; x <= x_max; ++x)
            out[x] = negative ? static_cast<std::uint8_t>(out[x] & 0xFE) : static_cast<std::uint8_t>(out[x] | 1);
    }
}

// One edge of a slab, from column `from` to column `to` over `lines` line
// steps, by Bresenham's rule: a steep edge moves a line each step and a
// column when the error says; a flat one moves a column each step and a
// line when the error says.
class bresenham_edge {
public:
    bresenham_edge(int from, int to, int lines)
        : x_(from), step_(to < from ? -1 : 1), dx_(std::abs(to - from)), dy_(lines), flat_(dx_ > dy_),
          error_(flat_ ? 2 * dy_ - dx_ : 2 * dx_ - dy_)
    {
    }
    int x() const { return x_; }
    // On to the column the edge has on the next line.
    void next_line()
    {
        if (!flat_) {
            if (error_ >= 0) {
                x_ += step_;
                error_ += 2 * (dx_ - dy_);
            } else {
                error_ += 2 * dx_;
            }
            return;
        }
        bool moved_line = false;
        while (!moved_line) {
            moved_line = error_ >= 0;
            error_ += moved_line ? 2 * (dy_ - dx_) : 2 * dy_;
            x_ += step_;
        }
    }

private:
    int x_, step_, dx_, dy_;
    bool flat_;
    int error_;
};

}  // namespace

void fill_span(std::int16_t xa, std::int16_t xb, std::int16_t y)
{
    const int line = y - band_base_y, last = device::plot_line_length - 1;
    if (xb < 0 || line < 0 || line >= device::lines_per_band)
        return;
    const int right = std::min<int>(xb, last);
    int left = std::clamp<int>(xa, 0, last);
    if (left > right)
        left = right > 0 ? right - 1 : 0;
    std::memset(current_line(line) + left, plot_negative ? 0 : 1, static_cast<std::size_t>(right - left + 1));
}

// Edge A joins the two left ends, edge B the two right ones; one span a line
// from ya0 to ya1.
void dual_bresenham(std::int16_t xa0, std::int16_t ya0, std::int16_t xa1, std::int16_t ya1, std::int16_t xb0,
                    std::int16_t yb0, std::int16_t xb1, std::int16_t yb1)
{
    if (ya0 != yb0 || ya1 != yb1) {
        platform::line(" Y coord mismatch in dual bresenham.");
        return;
    }
    const int lines = std::abs(ya1 - ya0), y_step = ya1 < ya0 ? -1 : 1;
    bresenham_edge a(std::min(xa0, xb0), std::min(xa1, xb1), lines);
    bresenham_edge b(std::max(xa0, xb0), std::max(xa1, xb1), lines);
    for (int n = 0, y = ya0;; ++n, y += y_step) {
        fill_span(static_cast<std::int16_t>(a.x()), static_cast<std::int16_t>(b.x()), static_cast<std::int16_t>(y));
        if (n == lines)
            return;
        a.next_line();
        b.next_line();
    }
}

void stroke_draw(const gerber::draw_rec& draw, const window&)
{
    stamp_aperture(draw.x1, draw.y1, *draw.aperture);
    stamp_aperture(draw.x2, draw.y2, *draw.aperture);
    const std::array<point, 4> k = swept_corners(draw);
    const int top = k[0].y - band_base_y;
    const int bottom = k[3].y - band_base_y;
    if (bottom > device::mils_per_band - 1 || top < 0)
        return;
    if (draw.x1 == draw.x2 || draw.y1 == draw.y2) {  // along an axis, or a point
        int x_min = 25000, x_max = -25000;
        for (const point& p : k) {
            x_min = std::min(x_min, p.x);
            x_max = std::max(x_max, p.x);
        }
        fill_rectangle(bottom, top, x_min, x_max);
        return;
    }
    // The edges 1-3 and 2-4 cut at the heights of corners 2 and 3 make a top
    // slab, a middle one and a bottom one. Edge A of each is the one from
    // corner 2's side when corner 2 lies left of corner 1.
    const point i{crossing(k[0], k[2], k[1].y), k[1].y};
    const point j{crossing(k[1], k[3], k[2].y), k[2].y};
    const bool corner2_left = k[1].x < k[0].x;
    auto slab = [corner2_left](point from2, point to2, point from_other, point to_other) {
        if (!corner2_left)
            std::swap(from2, from_other), std::swap(to2, to_other);
        auto w = [](int v) { return static_cast<std::int16_t>(v); };
        dual_bresenham(w(from2.x), w(from2.y), w(to2.x), w(to2.y), w(from_other.x), w(from_other.y), w(to_other.x),
                       w(to_other.y));
    };
    slab(k[0], k[1], k[0], i);
    slab(j, k[3], k[2], k[3]);
    slab(k[1], j, i, k[2]);
}

}  // namespace raster
