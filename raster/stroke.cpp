#include "raster/stroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/transcript.h"
#include "raster/stamp.h"
#include "shell/options.h"

namespace raster {

namespace {

struct corner {
    std::int16_t x, y;
};

// One edge of a slab, stepped a line at a time.
struct bresenham_edge {
    int x, sx, dx;
    int diagonal, straight, error;
    bool x_major;

    bresenham_edge(int x0, int x1, int dy) : x(x0), sx(x0 < x1 ? 1 : -1), dx(std::abs(x1 - x0))
    {
        x_major = dx > dy;
        if (x_major) {
            diagonal = 2 * (dy - dx);
            straight = 2 * dy;
            error = 2 * dy - dx;
        } else {
            diagonal = 2 * (dx - dy);
            straight = 2 * dx;
            error = 2 * dx - dy;
        }
    }

    // Steps until y has left `from`.
    void step_to_next_line(int& y, int sy)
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
};

void fill_rectangle(int bottom, int top, int x_min, int x_max)
{
    bottom = std::max(bottom, 0);
    top = std::min(top, device::mils_per_band - 1);
    x_min = std::max(x_min, 0);
    x_max = std::min(x_max, device::plot_line_length - 1);
    const bool negative = shell::plot_options.negative;
    for (int line = bottom; line <= top; ++line) {
        std::uint8_t* out = current_line(line);
        for (int x = x_min; x <= x_max; ++x)
            out[x] = negative ? static_cast<std::uint8_t>(out[x] & 0xFE) : static_cast<std::uint8_t>(out[x] | 1);
    }
}

}  // namespace

std::int16_t round_even(double value) { return static_cast<std::int16_t>(std::nearbyint(value)); }

std::int16_t edge_x_at(std::int16_t xa, std::int16_t ya, std::int16_t xb, std::int16_t yb, std::int16_t y)
{
    if (ya == yb)
        return xa;
    double t = static_cast<double>(ya - y) / static_cast<double>(ya - yb);
    return static_cast<std::int16_t>(xa + round_even(t * static_cast<double>(xb - xa)));
}

void fill_span(std::int16_t xa, std::int16_t xb, std::int16_t y)
{
    const int last = device::plot_line_length - 1;
    if (xb < 0)  // wholly left of the line
        return;
    int a = std::clamp<int>(xa, 0, last);
    int b = std::min<int>(xb, last);
    if (a > b)
        a = std::max(b - 1, 0);  // a reversed span: the two dots ending at b
    const int line = y - band_base_y;
    if (line < 0 || line >= device::lines_per_band)
        return;
    std::memset(current_line(line) + a, shell::plot_options.negative ? 0 : 1, static_cast<std::size_t>(b - a + 1));
}

void dual_bresenham(std::int16_t xa0, std::int16_t ya0, std::int16_t xa1, std::int16_t ya1, std::int16_t xb0,
                    std::int16_t yb0, std::int16_t xb1, std::int16_t yb1)
{
    if (ya0 != yb0 || ya1 != yb1) {
        platform::line(" Y coord mismatch in dual bresenham.");
        return;
    }
    if (xa1 > xb1)
        std::swap(xa1, xb1);
    if (xa0 > xb0)
        std::swap(xa0, xb0);
    if (ya0 == ya1) {
        fill_span(xa0, xb0, ya0);
        return;
    }
    const int sy = ya0 < ya1 ? 1 : -1;
    const int dy = std::abs(ya1 - ya0);
    bresenham_edge a(xa0, xa1, dy), b(xb0, xb1, dy);
    int y = ya0;
    fill_span(xa0, xb0, ya0);
    do {
        const int from = y;
        a.step_to_next_line(y, sy);
        y = from;
        b.step_to_next_line(y, sy);
        fill_span(static_cast<std::int16_t>(a.x), static_cast<std::int16_t>(b.x), static_cast<std::int16_t>(y));
    } while (y != ya1);
}

void stroke_draw(const gerber::draw_rec& draw, const window&)
{
    stamp_aperture(draw.x1, draw.y1, *draw.aperture);
    stamp_aperture(draw.x2, draw.y2, *draw.aperture);

    const double h = round_even(draw.width / 2.0);
    const double angle = draw.y1 == draw.y2 ? std::atan(10000.0)
                                            : -std::atan(static_cast<double>(draw.x1 - draw.x2) /
                                                         static_cast<double>(draw.y1 - draw.y2));
    const double c = std::cos(angle), s = std::sin(angle);
    const int rx1 = draw.x1 - device::x_offset, rx2 = draw.x2 - device::x_offset;
    std::array<corner, 4> k{{
        {round_even(rx1 - h * c), round_even(draw.y1 - h * s)},
        {round_even(rx1 + h * c), round_even(draw.y1 + h * s)},
        {round_even(rx2 + h * c), round_even(draw.y2 + h * s)},
        {round_even(rx2 - h * c), round_even(draw.y2 - h * s)},
    }};
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < k.size(); ++i)
            if (k[i + 1].y > k[i].y) {
                std::swap(k[i], k[i + 1]);
                swapped = true;
            }
    }
    int x_min = 25000, x_max = -25000;
    for (const corner& p : k) {
        x_min = std::min<int>(x_min, p.x);
        x_max = std::max<int>(x_max, p.x);
    }
    const int top = k[0].y - band_base_y;
    const int bottom = k[3].y - band_base_y;
    if (bottom > device::mils_per_band - 1 || top < 0)
        return;
    if (draw.x1 == draw.x2 || draw.y1 == draw.y2) {
        fill_rectangle(bottom, top, x_min, x_max);
        return;
    }
    const corner& c1 = k[0];
    const corner& c2 = k[1];
    const corner& c3 = k[2];
    const corner& c4 = k[3];
    const std::int16_t xi = edge_x_at(c1.x, c1.y, c3.x, c3.y, c2.y);
    const std::int16_t xj = edge_x_at(c2.x, c2.y, c4.x, c4.y, c3.y);
    // The slab edge on an edge from corner 2 is the left one when corner 2
    // lies left of corner 1.
    const bool corner2_left = c2.x < c1.x;
    auto slab = [corner2_left](corner from2a, corner to2a, corner from_other, corner to_other) {
        if (corner2_left)
            dual_bresenham(from2a.x, from2a.y, to2a.x, to2a.y, from_other.x, from_other.y, to_other.x, to_other.y);
        else
            dual_bresenham(from_other.x, from_other.y, to_other.x, to_other.y, from2a.x, from2a.y, to2a.x, to2a.y);
    };
    slab(c1, c2, c1, corner{xi, c2.y});
    slab(corner{xj, c3.y}, c4, c3, c4);
    slab(c2, corner{xj, c3.y}, corner{xi, c2.y}, c3);
}

}  // namespace raster
