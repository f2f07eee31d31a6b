/*
 * Divides the plot's raster into square cells and keeps a count of marked dots for each, from
 * which a grey picture of a requested size is averaged. A reset fixes the scale, the origin and
 * the cell array. After that, outlines set cells to their full dot count by plot coordinates,
 * while counted raster rows are added by row number. The mutex is not recursive, so public methods
 * take it and the private helpers expect it held.
 */
#include "raster/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>


namespace raster {

preview_grid* preview_target = nullptr;

void preview_grid::reset(int dots_wide, int dots_high)
{
    const int cells = most_cells_;
    std::lock_guard<std::mutex> hold(lock_);
    dots_wide_ = std::max(0, dots_wide);
    dots_high_ = std::max(0, dots_high);
    // Rounded up, so that neither side needs more cells than allowed, and at least 1. With 1024
    // cells, 10000 x 3000 dots give a scale of 10, hence 1000 columns and 300 rows.
    scale_ = std::max({1, (dots_wide_ + cells - 1) / cells, (dots_high_ + cells - 1) / cells});
    columns_ = (dots_wide_ + scale_ - 1) / scale_;
    rows_ = (dots_high_ + scale_ - 1) / scale_;
    x0_ = y_top_ = 0;
    // A side of no dots gives no cells, which is what empty() reports.
    marked_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
}

void preview_grid::reset(const band_frame& frame)
{
    reset(frame.line_length, frame.bands * frame.mils_per_band);
    // Taken only now, because the call above locks and releases the same mutex; holding it across
    // that call would deadlock.
    std::lock_guard<std::mutex> hold(lock_);
    x0_ = frame.x_offset;
    // Plot Y grows upwards while rows count downwards, so row 0 is the top line of the first band.
    y_top_ = frame.y_offset + frame.mils_per_band - 1;
}

bool preview_grid::empty() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return marked_.empty();
}

int preview_grid::dots_wide() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return dots_wide_;
}

int preview_grid::dots_high() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return dots_high_;
}

int preview_grid::scale() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return scale_;
}

int preview_grid::columns() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return columns_;
}

std::uint32_t preview_grid::cell_dots(int column, int row) const
{
    // The last column and row may be cut off by the raster's edge: 10005 dots at scale 10 leave
    // column 1000 only 5 dots wide. The full count has to shrink with them for such a cell to come
    // out black.
    const int wide = std::min(scale_, dots_wide_ - column * scale_), high = std::min(scale_, dots_high_ - row * scale_);
    return static_cast<std::uint32_t>(wide * high);
}

bool preview_grid::inside(int x, int y) const
{
    return x >= x0_ && y <= y_top_ && x - x0_ < dots_wide_ && y_top_ - y < dots_high_;
}

void preview_grid::mark_held(int x, int y)
{
    if (!inside(x, y))
        return;
    const int column = (x - x0_) / scale_, row = (y_top_ - y) / scale_;
    // Set rather than added, so marking the same cell again changes nothing.
    marked_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)] =
        cell_dots(column, row);
}

void preview_grid::mark(int x, int y)
{
    std::lock_guard<std::mutex> hold(lock_);
    mark_held(x, y);
}

void preview_grid::mark_run(int x, int y, int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (count <= 0 || y > y_top_ || y_top_ - y >= dots_high_)
        return;
    // The run's points inside the raster, by their place along it: a cell
    // apart, so each falls in the cell after the one before.
    const long long from = static_cast<long long>(x) - x0_, s = scale_;
    // The smallest step that reaches column 0, a division rounded up. With s = 10 and from = -25
    // it is 34 / 10 = 3, which lands on dot 5.
    const long long first = from >= 0 ? 0 : (s - 1 - from) / s;
    // The largest step still inside, or -1 when the run starts beyond the right edge, which makes
    // it empty. For from = -25 and 1000 dots it is 1024 / 10 = 102, landing on dot 995, unless
    // count ends the run sooner.
    const long long last = from >= dots_wide_ ? -1 : std::min<long long>(count - 1, (dots_wide_ - 1 - from) / s);
    if (first > last)
        return;
    const int row = (y_top_ - y) / scale_;
    // Steps are exactly one cell long, so the number of steps is also the number of columns moved.
    const int column = static_cast<int>((from + first * s) / s), end = column + static_cast<int>(last - first);
    std::uint32_t* cells = marked_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
    for (int c = column; c <= end; ++c)
        cells[c] = cell_dots(c, row);
}

namespace {

// One coordinate of a path's points on the grid, dot + direction *
// (span * i / steps) at point i, with the cell it lies in, kept without a
// division a point: a path has more steps than spans of a cell, so each point
// moves by a cell at most.
class path_axis {
public:
    // Splits the span into a whole move and a remainder shared out over the steps. A span of 25 in
    // 3 steps moves 8, 8 and 9, ending exactly on the far end. steps must be above zero and span
    // not negative; direction carries the sign.
    path_axis(long long dot, int direction, long long span, long long steps, int scale)
        : dot_(dot), direction_(direction), move_(span / steps), extra_(span % steps), steps_(steps), scale_(scale)
    {
        // Division truncates towards zero, so a negative remainder needs one less to round down:
        // dot -5 at scale 10 is in cell -1, 5 dots into it.
        cell_ = dot / scale - (dot % scale < 0 ? 1 : 0);
        within_ = dot - cell_ * scale;
    }
    long long dot() const { return dot_; }
    int cell() const { return static_cast<int>(cell_); }
    void next()
    {
        long long move = move_;
        rest_ += extra_;
        if (rest_ >= steps_) {
            rest_ -= steps_;
            ++move;
        }
        dot_ += direction_ * move;
        within_ += direction_ * move;
        // One correction is enough because a move is at most scale_ dots; a longer one would leave
        // within_ out of its range.
        if (within_ >= scale_) {
            within_ -= scale_;
            ++cell_;
        } else if (within_ < 0) {
            within_ += scale_;
            --cell_;
        }
    }

private:
    long long dot_, cell_ = 0, within_ = 0;  // within_ = dot_ - cell_ * scale_, from 0 to scale_ - 1
    const long long direction_, move_, extra_, steps_, scale_;
    long long rest_ = 0;  // span * i % steps
};

}  // namespace

void preview_grid::mark_path(int x1, int y1, int x2, int y2)
{
    std::lock_guard<std::mutex> hold(lock_);
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    if ((dx == 0 || dy == 0) && inside(x1, y1) && inside(x2, y2)) {
        // Straight across or down within the raster: the points, a cell apart
        // at most, fall in every cell from the one of its start to the one of
        // its end, and in no other.
        const int from_column = (x1 - x0_) / scale_, to_column = (x2 - x0_) / scale_;
        const int from_row = (y_top_ - y1) / scale_, to_row = (y_top_ - y2) / scale_;
        const int left = std::min(from_column, to_column), right = std::max(from_column, to_column);
        const int top = std::min(from_row, to_row), bottom = std::max(from_row, to_row);
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                marked_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                        static_cast<std::size_t>(column)] = cell_dots(column, row);
        return;
    }
    // One more than the whole cells in the longer side, which keeps a step within a cell and makes
    // steps at least 1 even for a single point. A longer side of 25 dots at scale 10 takes 3
    // steps.
    const long long steps = std::max(std::llabs(dx), std::llabs(dy)) / scale_ + 1;
    // Across from column 0 to the right, down from row 0.
    path_axis across(static_cast<long long>(x1) - x0_, dx < 0 ? -1 : 1, std::llabs(dx), steps, scale_);
    // Measured from the top, so a path rising in plot Y runs towards lower rows.
    path_axis down(static_cast<long long>(y_top_) - y1, dy > 0 ? -1 : 1, std::llabs(dy), steps, scale_);
    for (long long i = 0; i <= steps; ++i) {
        // Tested point by point, as a path may start outside, cross the raster and leave again.
        // The dots are compared, not the cells, because the last cell can reach past the edge.
        if (across.dot() >= 0 && across.dot() < dots_wide_ && down.dot() >= 0 && down.dot() < dots_high_)
            marked_[static_cast<std::size_t>(down.cell()) * static_cast<std::size_t>(columns_) +
                    static_cast<std::size_t>(across.cell())] = cell_dots(across.cell(), down.cell());
        across.next();
        down.next();
    }
}

void preview_grid::add_row(int row, const std::vector<std::uint32_t>& marked)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (row < 0 || row >= dots_high_)
        return;
    // Up to scale_ raster rows gather in one row of cells: at scale 10, rows 20 to 29 all add to
    // cell row 2. Passing a row twice therefore counts it twice.
    std::uint32_t* cells = marked_.data() + static_cast<std::size_t>(row / scale_) * static_cast<std::size_t>(columns_);
    // Entries beyond the last column are ignored, and a short vector leaves the remaining cells as
    // they were.
    const std::size_t n = std::min(marked.size(), static_cast<std::size_t>(columns_));
    for (std::size_t c = 0; c < n; ++c)
        cells[c] += marked[c];
}

namespace {

// The cells a pixel's part of the raster overlaps along one side, with the
// dots of each it covers.
struct overlap {
    int cell;
    double dots;
};

// Treats one side on its own, so grey can combine two short lists instead of searching the grid
// for each pixel. Three pixels over 100 dots at scale 10 take 33.3 dots apiece; the first gets
// cells 0 to 2 whole and 3.3 dots of cell 3. pixels must be above zero.
std::vector<std::vector<overlap>> overlaps(int pixels, int dots, int scale)
{
    std::vector<std::vector<overlap>> result(static_cast<std::size_t>(pixels));
    const double per_pixel = static_cast<double>(dots) / pixels;
    for (int p = 0; p < pixels; ++p) {
        // Held to the raster's end, since rounding could otherwise carry the last pixel into a
        // cell that does not exist.
        const double from = p * per_pixel, to = std::min<double>(dots, (p + 1) * per_pixel);
        for (int c = static_cast<int>(from / scale); c * scale < to; ++c) {
            const double covered = std::min<double>(to, (c + 1) * scale) - std::max<double>(from, c * scale);
            if (covered > 0)
                result[static_cast<std::size_t>(p)].push_back({c, covered});
        }
    }
    return result;
}

}  // namespace

std::vector<std::uint8_t> preview_grid::grey(int width, int height) const
{
    std::lock_guard<std::mutex> hold(lock_);
    if (marked_.empty() || width <= 0 || height <= 0)
        return {};
    const auto across = overlaps(width, dots_wide_, scale_), down = overlaps(height, dots_high_, scale_);
    auto cell_dots = [&](int column, int row) {
        // Computed as a double for the division below, with edge cells cut to their real size.
        return static_cast<double>(std::min(scale_, dots_wide_ - column * scale_)) *
               std::min(scale_, dots_high_ - row * scale_);
    };
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            double share = 0, area = 0;
            for (const overlap& r : down[static_cast<std::size_t>(py)])
                for (const overlap& c : across[static_cast<std::size_t>(px)]) {
                    const std::uint32_t m = marked_[static_cast<std::size_t>(r.cell) * static_cast<std::size_t>(columns_) +
                                                    static_cast<std::size_t>(c.cell)];
                    // A cell's marks are taken as spread evenly over it, so the part under the
                    // pixel contributes its area times the cell's marked fraction.
                    share += r.dots * c.dots * m / cell_dots(c.cell, r.cell);
                    area += r.dots * c.dots;
                }
            const double black = area > 0 ? share / area : 0;
            // Half the dots marked gives 127.5, rounded to 128.
            out[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)] =
                static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - black)));
        }
    return out;
}

}  // namespace raster
