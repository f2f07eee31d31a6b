#include "raster/stroke.h"

#include <algorithm>
#include <cstring>

#include "platform/transcript.h"
#include "raster/stamp.h"

namespace raster {

namespace {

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

}  // namespace

void fill_span(std::int16_t xa, std::int16_t xb, std::int16_t y)
{
    auto bytes = span_bytes(xa, xb);
    const int line = y - band_base_y;
    if (!bytes || line < 0 || line >= device::lines_per_band)
        return;
    std::memset(current_line(line) + bytes->first, plot_negative ? 0 : 1,
                static_cast<std::size_t>(bytes->second - bytes->first + 1));
}

void dual_bresenham(std::int16_t xa0, std::int16_t ya0, std::int16_t xa1, std::int16_t ya1, std::int16_t xb0,
                    std::int16_t yb0, std::int16_t xb1, std::int16_t yb1)
{
    if (ya0 != yb0 || ya1 != yb1) {
        platform::line(" Y coord mismatch in dual bresenham.");
        return;
    }
    for (slab_walker w({xa0, ya0, xa1, ya1, xb0, yb0, xb1, yb1}); !w.done(); w.advance())
        fill_span(static_cast<std::int16_t>(w.xa()), static_cast<std::int16_t>(w.xb()),
                  static_cast<std::int16_t>(w.y()));
}

void stroke_draw(const gerber::draw_rec& draw, const window&)
{
    stamp_aperture(draw.x1, draw.y1, *draw.aperture);
    stamp_aperture(draw.x2, draw.y2, *draw.aperture);
    const draw_geometry g = geometry_of({draw.width, draw.x1, draw.y1, draw.x2, draw.y2}, device::x_offset);
    const int top = g.k[0].y - band_base_y;
    const int bottom = g.k[3].y - band_base_y;
    if (bottom > device::mils_per_band - 1 || top < 0)
        return;
    if (g.axis_parallel) {
        fill_rectangle(bottom, top, g.x_min(), g.x_max());
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const slab_edges s = g.slab(i);
        dual_bresenham(s.xa0, s.ya0, s.xa1, s.ya1, s.xb0, s.yb0, s.xb1, s.yb1);
    }
}

}  // namespace raster
