// A small picture of the plot: the raster, or an outline of the plot lists,
// scaled down into a grid of cells, a cell being set when any dot of it is.
#pragma once

#include <cstdint>
#include <vector>

namespace raster {

struct preview_grid {
    int width = 0, height = 0;  // cells
    int scale = 1;              // dots a cell is wide and high
    int x0 = 0, y_top = 0;      // plot X of column 0, plot Y of row 0
    std::vector<std::uint8_t> cells;

    // A grid of at most `width` x `height` cells over the band geometry of
    // the last set-up.
    static preview_grid for_plot(int width, int height);
    // By plot coordinates; outside the grid: nothing.
    void set(int x, int y)
    {
        if (x < x0 || y > y_top)
            return;
        const int column = (x - x0) / scale, row = (y_top - y) / scale;
        if (column < width && row < height)
            cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)] = 1;
    }
};

// When set, every plot also fills this grid from its raster.
extern preview_grid* preview_target;

}  // namespace raster
