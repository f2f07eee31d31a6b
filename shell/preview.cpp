#include "shell/preview.h"

#include <algorithm>
#include <cstdlib>

#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "raster/byte_runs.h"

namespace shell {

std::vector<preview_entry> preview_list;

namespace {

// Every run of set cells in a row becomes one entry.
void spans_from(const raster::preview_grid& grid)
{
    preview_list.clear();
    for (int row = 0; row < grid.height; ++row) {
        const std::uint8_t* cells = grid.cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.width);
        raster::for_each_run(cells, grid.width, [&](int first, int last) {
            preview_list.push_back({static_cast<std::int16_t>(preview_left + first),
                                    static_cast<std::int16_t>(preview_left + last),
                                    static_cast<std::int16_t>(preview_top + row)});
        });
    }
}

}  // namespace

void preview_outline()
{
    if (device::lines_per_band <= 0) {  // the band set-up refused the plot
        preview_list.clear();
        return;
    }
    raster::preview_grid grid = raster::preview_grid::for_plot(preview_width, preview_height);
    for (const gerber::flash_rec* f = gerber::flash_list.head; f; f = f->next)
        for (int dx = -f->aperture->half_size; dx <= f->aperture->half_size; dx += grid.scale)
            grid.set(f->x + dx, f->y);
    for (const gerber::draw_rec* d = gerber::draw_list.head; d; d = d->next) {
        const int steps = std::max(std::abs(d->x2 - d->x1), std::abs(d->y2 - d->y1)) / grid.scale + 1;
        for (int i = 0; i <= steps; ++i)
            grid.set(d->x1 + (d->x2 - d->x1) * i / steps, d->y1 + (d->y2 - d->y1) * i / steps);
    }
    spans_from(grid);
}

void preview_raster(const raster::preview_grid& grid) { spans_from(grid); }

void paint_preview(platform::painter& p)
{
    for (const preview_entry& e : preview_list)
        p.draw_line(e.x1, e.y, e.x2, e.y);
}

}  // namespace shell
