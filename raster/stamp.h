// Flash stamping: an aperture bitmap ORed into the current band (cleared from
// it in a negative plot), clipped to the band.
#pragma once

#include <cstdint>

#include "gerber/plot_lists.h"
#include "raster/band.h"

namespace raster {

void stamp_flash(const gerber::flash_rec& flash, const window& w);
void stamp_aperture(std::int16_t x, std::int16_t y, const apertures::aperture_rec& aperture);
void bit_blt_or(std::int16_t x, std::int16_t y, const apertures::aperture_rec& aperture, const std::uint8_t* bitmap);

}  // namespace raster
