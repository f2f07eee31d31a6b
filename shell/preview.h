// The preview right of the status lines: the plot's raster, or an outline of
// the loaded board, as grey levels filling the free client area, in a thin
// frame with the plot's size under it.
#pragma once

#include <string>

#include "platform/window_system.h"
#include "raster/preview.h"

namespace shell {

// What the preview shows; a plot fills it band by band.
extern raster::preview_grid preview;

// Where the preview starts in the client area, and its least size.
constexpr int preview_left = 400, preview_top = 140, preview_width = 320, preview_height = 320;

// A quick outline of the loaded flashes and draws: each flash as wide as its
// aperture, each draw along its path.
void preview_outline();

void paint_preview(platform::painter& p);
// Whether the client point lies on the picture the last paint drew.
bool on_preview(int x, int y);

// "W x H dots, w x h in" for a raster of that many dots, a dot a mil.
std::string plot_size_text(int dots_wide, int dots_high);

}  // namespace shell
