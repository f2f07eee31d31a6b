// A plot's flashes and draws sorted by the first band each can reach, by
// kind within a band (a flash's aperture; a draw along Y, X or neither) and in
// list order within a kind, with the last band each reaches: the bands walk
// down and take up each feature once. Made once as the plot starts, the
// lists cut into parts sorted side by side on the raster threads; only read
// after that.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gerber/plot_lists.h"
#include "raster/aperture_runs.h"
#include "raster/band.h"
#include "raster/draw_geometry.h"
#include "raster/task_pool.h"

namespace raster {

// An aperture's bitmap placed on the plot.
struct placed_stamp {
    int c0;        // line dot of bitmap column 0
    int y_bottom;  // plot Y of bitmap row 0
    const aperture_runs* runs;  // null: stamps nothing
};

// The stamp of `runs` centred on (x, y).
placed_stamp stamp_at(int x, int y, const aperture_runs* runs, const band_frame& frame);

// What a draw's set-up reads of it, copied as the draws are sorted: the
// set-up then reads them in band order, not all over the heap.
struct draw_copy {
    draw_ends ends;
    std::int16_t d_code;
};

// The flashes or the draws; those of band k stand from first[k] to
// first[k + 1], those that reach no band after first[bands].
template <class Item>
struct by_band {
    std::unique_ptr<Item[]> items;
    std::vector<std::uint32_t> first;      // bands + 2 entries
    std::unique_ptr<std::int32_t[]> last;  // the last band each reaches
};

struct band_index {
    by_band<placed_stamp> flashes;
    by_band<draw_copy> draws;
};

// The records from `flashes` and `draws` on (the plot lists' heads), the two
// lists and parts of each sorted side by side on `pool`.
band_index index_features(const gerber::flash_rec* flashes, const gerber::draw_rec* draws,
                          const aperture_shapes& shapes, const band_frame& frame, task_pool& pool);

}  // namespace raster
