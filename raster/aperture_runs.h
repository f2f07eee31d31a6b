// An aperture bitmap as the raster threads read it: runs of set dots, row by
// row, and a block of bits for coverage::set_block, with the bitmap's
// centre. Made by the plot loop as a plot starts; only read after that.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "apertures/aperture_table.h"

namespace raster {

struct aperture_runs {
    struct run {
        std::int16_t first, last;  // bitmap columns
    };
    std::vector<std::uint32_t> row_start;  // rows + 1 entries into runs
    std::vector<run> runs;
    std::int16_t rows = 0;
    std::int16_t centre_col = 0, centre_row = 0;
    std::int16_t first = 0, last = -1;  // the columns any run reaches
    std::vector<std::uint64_t> block;   // from column `first`, rows words a column
};

aperture_runs runs_of(const apertures::aperture_rec& aperture);

// The runs of every aperture that has a bitmap, by D-code; null for the
// others, which stamp nothing.
using aperture_shapes = std::array<std::unique_ptr<const aperture_runs>, apertures::aperture_count>;
aperture_shapes shapes_of(const apertures::aperture_table_t& table);

}  // namespace raster
