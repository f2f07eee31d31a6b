// Rastering features into the bits of one band. Called on the raster thread
// that rasters the band, into that band's coverage alone; reads nothing but
// what it is handed, so any number of bands are rastered at once.
#pragma once

#include <array>

#include "raster/aperture_runs.h"
#include "raster/band.h"
#include "raster/band_index.h"
#include "raster/coverage.h"
#include "raster/draw_geometry.h"

namespace raster {

// What rastering a draw reads: its end stamps and its set-up.
struct draw_item {
    const aperture_runs* runs;         // of its aperture; null: no end stamps
    std::array<int, 2> c0, y_bottom;  // of its end stamps
    draw_geometry g;
};

draw_item set_up_draw(const draw_copy& d, const aperture_shapes& shapes, const band_frame& frame);

// Into `dots`, the band whose line 0 lies at plot Y `base`: the lines of
// the stamp or the draw that fall in it.
void write_stamp(const placed_stamp& s, int base, const band_frame& frame, coverage& dots);
void write_draw(const draw_item& d, int base, const band_frame& frame, coverage& dots);

}  // namespace raster
