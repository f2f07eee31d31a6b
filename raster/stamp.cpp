/*
 * Puts aperture bitmaps into the current band, one byte a dot, with a flash passing through
 * stamp_aperture to bit_blt_or. Position and polarity come from the shared band state, so
 * band_base_y and plot_negative must be set first.
 */
#include "raster/stamp.h"

#include <algorithm>


namespace raster {

void stamp_flash(const gerber::flash_rec& flash, const window&) { stamp_aperture(flash.x, flash.y, *flash.aperture); }

void stamp_aperture(std::int16_t x, std::int16_t y, const apertures::aperture_rec& aperture)
{
    if (aperture.bitmap)  // a bitmap that could not be made stamps nothing
        bit_blt_or(x, y, aperture, aperture.bitmap);
}

void bit_blt_or(std::int16_t x, std::int16_t y, const apertures::aperture_rec& aperture, const std::uint8_t* bitmap)
{
    const int width = aperture.size1;
    const int c0 = (x - device::x_offset) - aperture.centre_col;
    const int t = (y - band_base_y) + aperture.centre_row;
    const int l0 = t - aperture.rows + 1;
    // Clipped once: the bitmap columns and rows that land inside the band.
    const int first_c = std::max(0, -c0);
    const int last_c = std::min(width - 1, device::plot_line_length - 1 - c0);
    const int first_r = std::max(0, -l0);
    const int last_r = std::min(aperture.rows - 1, device::mils_per_band - 1 - l0);
    const bool negative = plot_negative;
    for (int r = first_r; r <= last_r; ++r) {
        std::uint8_t* out = current_line(l0 + r);
        const std::uint8_t* in = bitmap + static_cast<std::ptrdiff_t>(r) * width;
        for (int c = first_c; c <= last_c; ++c) {
            std::uint8_t& b = out[c0 + c];
            // Only bits set in the bitmap change.
            b = negative ? static_cast<std::uint8_t>(b & ~in[c]) : static_cast<std::uint8_t>(b | in[c]);
        }
    }
}

}  // namespace raster
