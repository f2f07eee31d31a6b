// preview_list: the lines the main window's paint step draws, a small
// picture of the board in the free client area right of the status lines.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_system.h"
#include "raster/preview.h"

namespace shell {

struct preview_entry {
    std::int16_t x1, x2, y;  // a line from (x1, y) to (x2, y), client coordinates
};

extern std::vector<preview_entry> preview_list;

// Where the preview stands in the client area, and its greatest size.
constexpr int preview_left = 400, preview_top = 140, preview_width = 320, preview_height = 320;

// A quick outline of the loaded flashes and draws: each flash as wide as its
// aperture, each draw along its path.
void preview_outline();
// The plot's raster, from the grid a plot filled.
void preview_raster(const raster::preview_grid& grid);

void paint_preview(platform::painter& p);

}  // namespace shell
