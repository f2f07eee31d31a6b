// Draw stroking: the aperture stamped at both ends and the swept rectangle
// between them filled, directly when it runs along the axes, else as three
// slabs between Bresenham-stepped edges.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "gerber/plot_lists.h"
#include "device/bands.h"
#include "raster/band.h"
#include "raster/draw_geometry.h"

namespace raster {

void stroke_draw(const gerber::draw_rec& draw, const window& w);
void dual_bresenham(std::int16_t xa0, std::int16_t ya0, std::int16_t xa1, std::int16_t ya1, std::int16_t xb0,
                    std::int16_t yb0, std::int16_t xb1, std::int16_t yb1);
void fill_span(std::int16_t xa, std::int16_t xb, std::int16_t y);

// The bytes a span covers once clamped to the line; a reversed span becomes
// the two dots ending at xb. Nothing for a span wholly left of the line.
inline std::optional<std::pair<int, int>> span_bytes(int xa, int xb)
{
    const int last = device::plot_line_length - 1;
    if (xb < 0)
        return std::nullopt;
    int a = xa < 0 ? 0 : (xa > last ? last : xa);
    int b = xb > last ? last : xb;
    if (a > b)
        a = b > 0 ? b - 1 : 0;
    return std::pair{a, b};
}

}  // namespace raster
