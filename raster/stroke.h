// Draw stroking: the aperture stamped at both ends and the swept rectangle
// between them filled, directly when it runs along the axes, else as three
// slabs between Bresenham-stepped edges.
#pragma once

#include <cstdint>

#include "gerber/plot_lists.h"
#include "raster/band.h"

namespace raster {

void stroke_draw(const gerber::draw_rec& draw, const window& w);
std::int16_t edge_x_at(std::int16_t xa, std::int16_t ya, std::int16_t xb, std::int16_t yb, std::int16_t y);
void dual_bresenham(std::int16_t xa0, std::int16_t ya0, std::int16_t xa1, std::int16_t ya1, std::int16_t xb0,
                    std::int16_t yb0, std::int16_t xb1, std::int16_t yb1);
void fill_span(std::int16_t xa, std::int16_t xb, std::int16_t y);

// Nearest integer, an exact half going to the even neighbour.
std::int16_t round_even(double value);

}  // namespace raster
