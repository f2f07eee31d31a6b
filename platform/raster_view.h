// What the raster loupe shows of a kept raster at a zoom: the part in
// view, from the whole plot down to single dots drawn as squares with a grid
// between them, and the pointer's place and a measured distance as text.
// Only the part in view is worked out: from bits where a screen pixel covers
// fewer than 16 x 16 dots, else from reductions kept at 16, 32, 64, ... dots
// a side, which take about a twenty-fourth of the memory of the bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dot_bitmap.h"

namespace platform {

class raster_view {
public:
    static constexpr double most_zoom = 64;  // screen pixels a dot
    static constexpr double grid_zoom = 6;   // from here on, a grid between the dots
    static constexpr int finest_block = 16;  // dots a side of the finest reduction's cells
    static constexpr std::uint8_t marked_grey = 0, clear_grey = 255, grid_grey = 150, outside_grey = 200;

    explicit raster_view(std::shared_ptr<const dot_bitmap> raster);
    const dot_bitmap& raster() const { return *raster_; }
    // What the reductions take, beside the raster's own bits.
    std::size_t reduction_bytes() const;

    // The view's size in screen pixels; the dot at its centre stays there.
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Screen pixels a dot, and the raster place (column, row; fractions
    // within a dot) at the top left corner of the view.
    void set_view(double zoom, double left, double top);
    double zoom() const { return zoom_; }
    double left() const { return left_; }
    double top() const { return top_; }

    // The whole plot in view, centred (Home).
    void fit();
    // The zoom times `factor`, the raster place under screen point (x, y)
    // staying under it.
    void zoom_about(double factor, double x, double y);
    // The picture dragged by (dx, dy) screen pixels.
    void pan(double dx, double dy);
    // Raster column and row (with fractions) under screen point (x, y).
    double column_at(double x) const { return left_ + x / zoom_; }
    double row_at(double y) const { return top_ + y / zoom_; }

    // The view as width() x height() grey levels, row after row: marked
    // dots black, clear ones white, a part of the plot smaller than a
    // screen pixel as the share of its dots that are marked, past the
    // plot's edges a light grey, and the grid in a mid grey.
    std::vector<std::uint8_t> render() const;

    // The dot under screen point (x, y): its place from the plot's origin
    // in dots and inches, and its column and row in the raster.
    std::string position_text(double x, double y) const;
    // From the dot under one screen point to the dot under another.
    std::string distance_text(double x0, double y0, double x1, double y1) const;

private:
    struct level {
        int block;  // dots a cell is wide and high
        int columns, rows;
        std::vector<std::uint8_t> share;  // 0 none marked to 255 all
    };
    void build_levels();

    std::shared_ptr<const dot_bitmap> raster_;
    std::vector<level> levels_;  // blocks of 16, 32, 64, ... dots
    int width_ = 1, height_ = 1;
    double zoom_ = 1, left_ = 0, top_ = 0;
};

}  // namespace platform
