// Draw stroking as the literal band walk does it: the aperture stamped at
// both ends and the swept rectangle between them filled, directly when it
// runs along the axes, else as three slabs between Bresenham-stepped edges.
// Its geometry is its own, written plainly from the stroking rules, so that
// the band index is checked against an implementation that shares none of
// its code.
#pragma once

#include <cstdint>

#include "gerber/plot_lists.h"
#include "raster/band.h"

namespace raster {

void stroke_draw(const gerber::draw_rec& draw, const window& w);
void dual_bresenham(std::int16_t xa0, std::int16_t ya0, std::int16_t xa1, std::int16_t ya1, std::int16_t xb0,
                    std::int16_t yb0, std::int16_t xb1, std::int16_t yb1);
// Line y from xa to xb, clamped to the line; a reversed span becomes the two
// dots ending at xb, and a span wholly left of the line sets nothing.
void fill_span(std::int16_t xa, std::int16_t xb, std::int16_t y);

}  // namespace raster
