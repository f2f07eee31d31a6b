#include "platform/raster_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

constexpr int finest_block = 16;

// Set bits of columns x0 to x1 - 1 of a row.
int count_in_row(const std::uint64_t* row, int x0, int x1)
{
    int n = 0;
    for (int w = x0 >> 6; w <= (x1 - 1) >> 6; ++w) {
        std::uint64_t word = row[w];
        if (w == x0 >> 6)
            word &= ~std::uint64_t{0} << (x0 & 63);
        if (w == (x1 - 1) >> 6)
            word &= ~std::uint64_t{0} >> (63 - ((x1 - 1) & 63));
        n += std::popcount(word);
    }
    return n;
}

}  // namespace

raster_view::raster_view(std::shared_ptr<const dot_bitmap> raster) : raster_(std::move(raster))
{
    build_levels();
    fit();
}

void raster_view::build_levels()
{
    const int w = raster_->width, h = raster_->height;
    // The finest level from the bits: 16 dots of a row are a quarter word.
    level first{finest_block, (w + finest_block - 1) / finest_block, (h + finest_block - 1) / finest_block, {}};
    if (w <= 0 || h <= 0)
        return;
    first.share.resize(static_cast<std::size_t>(first.columns) * static_cast<std::size_t>(first.rows));
    std::vector<int> counts(static_cast<std::size_t>(first.columns));
    for (int r = 0; r < first.rows; ++r) {
        std::fill(counts.begin(), counts.end(), 0);
        const int y0 = r * finest_block, y1 = std::min(h, y0 + finest_block);
        for (int y = y0; y < y1; ++y) {
            const std::uint64_t* row = raster_->row(y);
            for (int c = 0; c < first.columns; ++c)
                counts[static_cast<std::size_t>(c)] +=
                    std::popcount((row[c / 4] >> (16 * (c % 4))) & 0xFFFF);  // bits past the width are clear
        }
        for (int c = 0; c < first.columns; ++c) {
            const int dots = std::min(finest_block, w - c * finest_block) * (y1 - y0);
            first.share[static_cast<std::size_t>(r) * static_cast<std::size_t>(first.columns) +
                        static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>((counts[static_cast<std::size_t>(c)] * 255 + dots / 2) / dots);
        }
    }
    levels_.push_back(std::move(first));
    // Each coarser level from the one before: the mean of up to four cells.
    while (levels_.back().columns > 1 || levels_.back().rows > 1) {
        const level& fine = levels_.back();
        level coarse{fine.block * 2, (fine.columns + 1) / 2, (fine.rows + 1) / 2, {}};
        coarse.share.resize(static_cast<std::size_t>(coarse.columns) * static_cast<std::size_t>(coarse.rows));
        for (int r = 0; r < coarse.rows; ++r)
            for (int c = 0; c < coarse.columns; ++c) {
                int sum = 0, n = 0;
                for (int fr = 2 * r; fr < std::min(fine.rows, 2 * r + 2); ++fr)
                    for (int fc = 2 * c; fc < std::min(fine.columns, 2 * c + 2); ++fc, ++n)
                        sum += fine.share[static_cast<std::size_t>(fr) * static_cast<std::size_t>(fine.columns) +
                                          static_cast<std::size_t>(fc)];
                coarse.share[static_cast<std::size_t>(r) * static_cast<std::size_t>(coarse.columns) +
                             static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum + n / 2) / n);
            }
        levels_.push_back(std::move(coarse));
    }
}

void raster_view::resize(int width, int height)
{
    const double cx = column_at(width_ / 2.0), cy = row_at(height_ / 2.0);
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    set_view(zoom_, cx - width_ / 2.0 / zoom_, cy - height_ / 2.0 / zoom_);
}

void raster_view::set_view(double zoom, double left, double top)
{
    zoom_ = zoom;
    left_ = left;
    top_ = top;
}

void raster_view::fit()
{
    const double w = std::max(1, raster_->width), h = std::max(1, raster_->height);
    const double zoom = std::min(most_zoom, std::min(width_ / w, height_ / h));
    set_view(zoom, w / 2 - width_ / 2.0 / zoom, h / 2 - height_ / 2.0 / zoom);
}

void raster_view::zoom_about(double factor, double x, double y)
{
    const double w = std::max(1, raster_->width), h = std::max(1, raster_->height);
    // From a little less than the whole plot in view down to single dots.
    const double least = std::min(1.0, 0.5 * std::min(width_ / w, height_ / h));
    const double zoom = std::clamp(zoom_ * factor, least, most_zoom);
    const double cx = column_at(x), cy = row_at(y);
    set_view(zoom, cx - x / zoom, cy - y / zoom);
}

void raster_view::pan(double dx, double dy) { set_view(zoom_, left_ - dx / zoom_, top_ - dy / zoom_); }

double raster_view::share_of(int x0, int x1, int y0, int y1) const
{
    const double dots = static_cast<double>(x1 - x0) * (y1 - y0);
    if (dots < finest_block * finest_block) {
        long marked = 0;
        for (int y = y0; y < y1; ++y)
            marked += count_in_row(raster_->row(y), x0, x1);
        return marked / dots;
    }
    // The coarsest level whose cells still fit within the part.
    const double side = std::sqrt(dots);
    const level* l = &levels_.front();
    for (const level& candidate : levels_)
        if (candidate.block <= side)
            l = &candidate;
    // The cells whose centres lie within the part, at least one.
    const int half = l->block / 2;
    const int c0 = std::min(x0 + half, raster_->width - 1) / l->block, c1 = std::max(c0 + 1, (x1 + half) / l->block);
    const int r0 = std::min(y0 + half, raster_->height - 1) / l->block, r1 = std::max(r0 + 1, (y1 + half) / l->block);
    long sum = 0;
    for (int r = r0; r < std::min(r1, l->rows); ++r)
        for (int c = c0; c < std::min(c1, l->columns); ++c)
            sum += l->share[static_cast<std::size_t>(r) * static_cast<std::size_t>(l->columns) + static_cast<std::size_t>(c)];
    return sum / 255.0 / (static_cast<double>(std::min(r1, l->rows) - r0) * (std::min(c1, l->columns) - c0));
}

std::vector<std::uint8_t> raster_view::render() const
{
    const int w = raster_->width, h = raster_->height;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), outside_grey);
    // The raster columns each screen column covers, first to end; the same
    // for rows. Zoomed in, a screen pixel shows the dot under its top left
    // corner and starts a grid line where that dot differs from its left
    // (or upper) neighbour's.
    struct span {
        int first, end;
        bool grid;
    };
    auto spans = [&](int pixels, double origin, int dots) {
        std::vector<span> s(static_cast<std::size_t>(pixels));
        for (int p = 0; p < pixels; ++p) {
            const int first = static_cast<int>(std::floor(origin + p / zoom_));
            const int end = std::max(first + 1, static_cast<int>(std::floor(origin + (p + 1) / zoom_)));
            const bool grid = zoom_ >= grid_zoom && first != static_cast<int>(std::floor(origin + (p - 1) / zoom_));
            s[static_cast<std::size_t>(p)] = {std::max(first, 0), std::min(end, dots), grid};
        }
        return s;
    };
    const std::vector<span> across = spans(width_, left_, w), down = spans(height_, top_, h);
    for (int py = 0; py < height_; ++py) {
        const span& r = down[static_cast<std::size_t>(py)];
        if (r.first >= r.end)
            continue;
        std::uint8_t* line = out.data() + static_cast<std::size_t>(py) * static_cast<std::size_t>(width_);
        for (int px = 0; px < width_; ++px) {
            const span& c = across[static_cast<std::size_t>(px)];
            if (c.first >= c.end)
                continue;
            if (r.grid || c.grid)
                line[px] = grid_grey;
            else if (c.end - c.first == 1 && r.end - r.first == 1)
                line[px] = raster_->dot(c.first, r.first) ? marked_grey : clear_grey;
            else
                line[px] = static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - share_of(c.first, c.end, r.first, r.end))));
        }
    }
    return out;
}

std::string raster_view::position_text(double x, double y) const
{
    const int column = static_cast<int>(std::floor(column_at(x))), row = static_cast<int>(std::floor(row_at(y)));
    const int plot_x = raster_->x0 + column, plot_y = raster_->y_top - row;
    char text[160];
    std::snprintf(text, sizeof text, "X %d Y %d dots, X %.3f Y %.3f in (column %d, row %d)", plot_x, plot_y,
                  plot_x / 1000.0, plot_y / 1000.0, column, row);
    return text;
}

std::string raster_view::distance_text(double x0, double y0, double x1, double y1) const
{
    const int dx = static_cast<int>(std::floor(column_at(x1))) - static_cast<int>(std::floor(column_at(x0)));
    const int dy = static_cast<int>(std::floor(row_at(y0))) - static_cast<int>(std::floor(row_at(y1)));  // up is +Y
    const double dots = std::hypot(dx, dy);
    char text[160];
    std::snprintf(text, sizeof text, "dX %d dY %d: %.1f dots, %.4f in", dx, dy, dots, dots / 1000.0);
    return text;
}

}  // namespace platform
