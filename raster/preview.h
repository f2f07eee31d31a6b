// A small picture of the plot: how many dots of each cell of a grid over the
// raster are marked, kept at a fixed resolution finer than any preview is
// shown at, and the grey picture of any size made from it by averaging.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "raster/band.h"

namespace raster {

class preview_grid {
public:
    // The window's grid: at most this many cells a side.
    static constexpr int finest_cells = 1024;

    explicit preview_grid(int most_cells = finest_cells) : most_cells_(most_cells) {}

    // Over a raster of that many dots, all clear.
    void reset(int dots_wide, int dots_high);
    // Over a plot's raster, its top left dot at its plot coordinates.
    void reset(const band_frame& frame);
    bool empty() const;
    int dots_wide() const;
    int dots_high() const;

    // For an outline, by plot coordinates: the cell taken as marked whole;
    // outside the raster nothing.
    void mark(int x, int y);
    // The same for many points under one hold of the lock: the points x,
    // x + scale(), ..., count of them, on row y, filled as one run of cells.
    void mark_run(int x, int y, int count);
    // The points of a path from (x1, y1) to (x2, y2), ends included, spaced
    // less than a cell apart.
    void mark_path(int x1, int y1, int x2, int y2);
    // Dots a cell is wide and high, and the cells of a row.
    int scale() const;
    int columns() const;
    // The marked dots of one raster row, cell column by cell column, added
    // to the cells of that row.
    void add_row(int row, const std::vector<std::uint32_t>& marked);

    // width x height grey levels, row after row: each pixel the share of
    // marked dots in its part of the raster, 0 all marked (black) to 255 all
    // clear (white). Empty for an empty grid.
    std::vector<std::uint8_t> grey(int width, int height) const;

private:
    bool inside(int x, int y) const;  // lock_ held
    void mark_held(int x, int y);  // lock_ held
    std::uint32_t cell_dots(int column, int row) const;  // lock_ held

    // Guards every member: the plot's preview sink fills the grid on a
    // thread of its own while the window paints it.
    mutable std::mutex lock_;
    const int most_cells_;  // a side
    int dots_wide_ = 0, dots_high_ = 0;
    int scale_ = 1;
    int columns_ = 0, rows_ = 0;
    int x0_ = 0, y_top_ = 0;  // plot X of column 0, plot Y of row 0
    std::vector<std::uint32_t> marked_;
};

// When set, every plot also fills this grid from its raster.
extern preview_grid* preview_target;

}  // namespace raster
