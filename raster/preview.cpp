#include "raster/preview.h"

#include <algorithm>

#include "device/bands.h"
#include "gerber/plot_lists.h"

namespace raster {

preview_grid* preview_target = nullptr;

preview_grid preview_grid::for_plot(int width, int height)
{
    preview_grid g;
    const int dots_wide = device::plot_line_length;
    const int dots_high = device::y_offset - (gerber::plot_extents.y_min - device::plot_margin);
    g.scale = std::max({1, (dots_wide + width - 1) / width, (dots_high + height - 1) / height});
    g.width = (dots_wide + g.scale - 1) / g.scale;
    g.height = (dots_high + g.scale - 1) / g.scale;
    g.x0 = device::x_offset;
    g.y_top = device::y_offset;
    g.cells.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 0);
    return g;
}

}  // namespace raster
