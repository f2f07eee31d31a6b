// Deterministic synthetic boards for the benchmark: an aperture list, a plot
// file in the classic dialect, and an RS-274X twin of the same board for a
// general Gerber viewer.
#pragma once

#include <string>

namespace bench {

struct board_plan {
    std::string name;
    int width_mils, height_mils;
    int flashes, draws;
    unsigned seed;
};

struct board_files {
    std::string apertures, plot, twin;  // paths
    long long plot_bytes;
};

// Writes the three files of `plan` into `folder`.
board_files write_board(const board_plan& plan, const std::string& folder);

}  // namespace bench
