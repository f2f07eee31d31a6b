/*
 * Turns a one-bit raster into grey pixels for a window of any size and zoom. The constructor
 * reduces the raster once to a stack of ever coarser share levels and fits the view. Fitting,
 * resizing, zooming and panning all end in set_view(), which holds the zoom and the raster place
 * of the window's top left corner. render() reads that state and takes dots directly, counts bits
 * or averages level cells, depending on how many dots a pixel covers. The text methods map window
 * points to dots through the same view.
 */
#include "platform/raster_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// Set bits of columns x0 to x1 - 1 of a row.
int count_in_row(const std::uint64_t* row, int x0, int x1)
{
    // Column x is bit x % 64 of word x / 64, lowest bit first. For columns 60 to 69 the first mask
    // keeps bits 60 to 63 of word 0 and the last keeps bits 0 to 5 of word 1, ten columns in all.
    // When both ends fall in one word, both masks apply to it.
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
            // The shift and mask hold only for a finest_block of 16, four cells to a word: cell 5,
            // columns 80 to 95, is bits 16 to 31 of word 1.
            for (int c = 0; c < first.columns; ++c)
                counts[static_cast<std::size_t>(c)] +=
                    std::popcount((row[c / 4] >> (16 * (c % 4))) & 0xFFFF);  // bits past the width are clear
        }
        for (int c = 0; c < first.columns; ++c) {
            // Cells at the right and bottom edges hold fewer dots, and dividing by the real number
            // keeps them from looking too light. With a width of 40 the third cell is 8 dots wide,
            // so 128 dots over 16 rows; 64 marked give (64 * 255 + 64) / 128 = 128, rounded to
            // nearest.
            const int dots = std::min(finest_block, w - c * finest_block) * (y1 - y0);
            first.share[static_cast<std::size_t>(r) * static_cast<std::size_t>(first.columns) +
                        static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>((counts[static_cast<std::size_t>(c)] * 255 + dots / 2) / dots);
        }
    }
    levels_.push_back(std::move(first));
    // Each coarser level from the one before: the mean of up to four cells.
    while (levels_.back().columns > 1 || levels_.back().rows > 1) {
        // This reference points into levels_, so the coarse level must be complete before the
        // push_back below, which may move the elements.
        const level& fine = levels_.back();
        // Rounded up so that an odd last column or row keeps a cell: 5 columns become 3. A side
        // that has reached 1 stays at 1 while the other goes on halving.
        level coarse{fine.block * 2, (fine.columns + 1) / 2, (fine.rows + 1) / 2, {}};
        coarse.share.resize(static_cast<std::size_t>(coarse.columns) * static_cast<std::size_t>(coarse.rows));
        for (int r = 0; r < coarse.rows; ++r)
            for (int c = 0; c < coarse.columns; ++c) {
                int sum = 0, n = 0;
                // n counts the cells really there, one or two at an odd edge, so the mean is not
                // pulled down by absent ones.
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

std::size_t raster_view::reduction_bytes() const
{
    std::size_t bytes = 0;
    for (const level& l : levels_)
        bytes += l.share.size();
    return bytes;
}

void raster_view::resize(int width, int height)
{
    // The raster point at the window's centre, taken with the old size, so that it is still in the
    // centre afterwards.
    const double cx = column_at(width_ / 2.0), cy = row_at(height_ / 2.0);
    // At least 1, because a size of zero would make the zoom in fit() zero, and that is a divisor.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    set_view(zoom_, cx - width_ / 2.0 / zoom_, cy - height_ / 2.0 / zoom_);
}

// Nothing is clamped here: the zoom must be above zero, while left and top may lie outside the
// raster, as they do when fit() leaves a margin.
void raster_view::set_view(double zoom, double left, double top)
{
    zoom_ = zoom;
    left_ = left;
    top_ = top;
}

void raster_view::fit()
{
    const double w = std::max(1, raster_->width), h = std::max(1, raster_->height);
    // The tighter side decides. A raster of 8000 x 4000 in a window of 800 x 600 gets zoom 0.1,
    // left 0 and top 2000 - 3000 = -1000, a margin of 100 pixels above and below.
    const double zoom = std::min(most_zoom, std::min(width_ / w, height_ / h));
    set_view(zoom, w / 2 - width_ / 2.0 / zoom, h / 2 - height_ / 2.0 / zoom);
}

void raster_view::zoom_about(double factor, double x, double y)
{
    const double w = std::max(1, raster_->width), h = std::max(1, raster_->height);
    // From a little less than the whole plot in view down to single dots.
    const double least = std::min(1.0, 0.5 * std::min(width_ / w, height_ / h));
    const double zoom = std::clamp(zoom_ * factor, least, most_zoom);
    // The raster point under the pointer, read before the zoom changes; the new origin puts it
    // back there. Going from zoom 1 to 2 at x = 200 with left 0, left becomes 200 - 100 = 100, and
    // column 200 stays at x = 200.
    const double cx = column_at(x), cy = row_at(y);
    set_view(zoom, cx - x / zoom, cy - y / zoom);
}

void raster_view::pan(double dx, double dy) { set_view(zoom_, left_ - dx / zoom_, top_ - dy / zoom_); }

namespace {

// The raster columns (or rows) a screen column (or row) covers, first to
// end, clipped to the raster. Zoomed in, a screen pixel shows the dot under
// its top left corner and starts a grid line where that dot differs from
// its left (or upper) neighbour's.
struct span {
    int first, end;
    bool grid;
};

std::vector<span> spans_of(int pixels, double origin, double zoom, int dots)
{
    std::vector<span> s(static_cast<std::size_t>(pixels));
    for (int p = 0; p < pixels; ++p) {
        // floor, not a plain cast, because the origin may be negative: a cast would turn -0.5 into
        // 0 and show the first dot too wide.
        const int first = static_cast<int>(std::floor(origin + p / zoom));
        // Zoomed out, a span ends where the next begins, so no dot is missed or counted twice: at
        // zoom 0.4 from origin 0 the first two pixels cover 0 to 2 and 2 to 5. Zoomed in, the span
        // is one dot, which neighbouring pixels repeat.
        const int end = std::max(first + 1, static_cast<int>(std::floor(origin + (p + 1) / zoom)));
        const bool grid =
            zoom >= raster_view::grid_zoom && first != static_cast<int>(std::floor(origin + (p - 1) / zoom));
        // Clipping leaves first >= end for a pixel wholly off the raster, and render() takes that
        // as the sign to leave it alone.
        s[static_cast<std::size_t>(p)] = {std::max(first, 0), std::min(end, dots), grid};
    }
    return s;
}

std::uint8_t grey_of(double marked_share) { return static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - marked_share))); }

}  // namespace

std::vector<std::uint8_t> raster_view::render() const
{
    // Filled with the outside grey first; the branches below write only pixels that lie on the
    // raster.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), outside_grey);
    const std::vector<span> across = spans_of(width_, left_, zoom_, raster_->width);
    const std::vector<span> down = spans_of(height_, top_, zoom_, raster_->height);
    auto line_of = [&](int py) { return out.data() + static_cast<std::size_t>(py) * static_cast<std::size_t>(width_); };
    if (zoom_ >= 1) {  // a dot a pixel or larger
        for (int py = 0; py < height_; ++py) {
            const span& r = down[static_cast<std::size_t>(py)];
            if (r.first >= r.end)
                continue;
            std::uint8_t* line = line_of(py);
            for (int px = 0; px < width_; ++px) {
                const span& c = across[static_cast<std::size_t>(px)];
                if (c.first < c.end)
                    line[px] = r.grid || c.grid ? grid_grey : raster_->dot(c.first, r.first) ? marked_grey : clear_grey;
            }
        }
        return out;
    }
    const double dots_a_pixel = 1 / zoom_;
    if (dots_a_pixel < finest_block) {  // counted from the bits, a raster row at a time
        std::vector<int> counts(static_cast<std::size_t>(width_));
        for (int py = 0; py < height_; ++py) {
            const span& r = down[static_cast<std::size_t>(py)];
            if (r.first >= r.end)
                continue;
            std::fill(counts.begin(), counts.end(), 0);
            for (int y = r.first; y < r.end; ++y) {
                const std::uint64_t* row = raster_->row(y);
                for (int px = 0; px < width_; ++px) {
                    const span& c = across[static_cast<std::size_t>(px)];
                    if (c.first < c.end)
                        counts[static_cast<std::size_t>(px)] += count_in_row(row, c.first, c.end);
                }
            }
            std::uint8_t* line = line_of(py);
            for (int px = 0; px < width_; ++px) {
                const span& c = across[static_cast<std::size_t>(px)];
                // Divided by the dots left after clipping, so a pixel half off the raster shows
                // the share of its part on it.
                if (c.first < c.end)
                    line[px] = grey_of(static_cast<double>(counts[static_cast<std::size_t>(px)]) /
                                       ((c.end - c.first) * (r.end - r.first)));
            }
        }
        return out;
    }
    // From the coarsest reduction whose cells still fit within a pixel: the
    // mean of the cells whose centres lie within it, at least one.
    const level* l = &levels_.front();
    // The levels run from fine to coarse, so the last that fits wins: at 40 dots a pixel that is
    // block 32, if the stack reaches it. The first level fits in any case, as fewer dots a pixel
    // were dealt with above.
    for (const level& candidate : levels_)
        if (candidate.block <= dots_a_pixel)
            l = &candidate;
    // With block 16, a pixel over dots 50 to 70 gets cell 3, centre 56, and the next, 70 to 90,
    // gets cells 4 and 5. The limit on first keeps a pixel near the far edge on the last cell.
    // Pixels off the raster get a valid range too, since the summing loop does not skip them.
    auto cells = [&](const span& s, int count) {
        const int half = l->block / 2;
        const int first = std::min(s.first + half, count * l->block - 1) / l->block;
        return std::pair<int, int>{first, std::min(count, std::max(first + 1, (s.end + half) / l->block))};
    };
    std::vector<std::pair<int, int>> cell_columns(static_cast<std::size_t>(width_));
    for (int px = 0; px < width_; ++px)
        cell_columns[static_cast<std::size_t>(px)] = cells(across[static_cast<std::size_t>(px)], l->columns);
    std::vector<int> sums(static_cast<std::size_t>(width_));
    for (int py = 0; py < height_; ++py) {
        const span& r = down[static_cast<std::size_t>(py)];
        if (r.first >= r.end)
            continue;
        const auto [r0, r1] = cells(r, l->rows);
        std::fill(sums.begin(), sums.end(), 0);
        for (int cr = r0; cr < r1; ++cr) {
            const std::uint8_t* shares =
                l->share.data() + static_cast<std::size_t>(cr) * static_cast<std::size_t>(l->columns);
            for (int px = 0; px < width_; ++px) {
                const auto [c0, c1] = cell_columns[static_cast<std::size_t>(px)];
                for (int c = c0; c < c1; ++c)
                    sums[static_cast<std::size_t>(px)] += shares[c];
            }
        }
        std::uint8_t* line = line_of(py);
        for (int px = 0; px < width_; ++px) {
            const span& c = across[static_cast<std::size_t>(px)];
            const auto [c0, c1] = cell_columns[static_cast<std::size_t>(px)];
            // Dividing by 255 turns the stored bytes back into shares from 0 to 1, and by the
            // number of cells gives their mean.
            if (c.first < c.end)
                line[px] = grey_of(sums[static_cast<std::size_t>(px)] / 255.0 / ((c1 - c0) * (r1 - r0)));
        }
    }
    return out;
}

std::string raster_view::position_text(double x, double y) const
{
    const int column = static_cast<int>(std::floor(column_at(x))), row = static_cast<int>(std::floor(row_at(y)));
    // Row 0 is the plot's top and Y grows upwards, so rows are subtracted: with y_top 5000, row
    // 250 is Y 4750, or 4.750 in at 1000 dots to the inch. Points off the raster give a place too.
    const int plot_x = raster_->x0 + column, plot_y = raster_->y_top - row;
    char text[160];
    std::snprintf(text, sizeof text, "X %d Y %d dots, X %.3f Y %.3f in (column %d, row %d)", plot_x, plot_y,
                  plot_x / 1000.0, plot_y / 1000.0, column, row);
    return text;
}

std::string raster_view::distance_text(double x0, double y0, double x1, double y1) const
{
    // Both ends are first taken to whole dots, so two points within one dot are 0 apart. A dX of
    // 300 and dY of 400 read 500.0 dots, 0.5000 in.
    const int dx = static_cast<int>(std::floor(column_at(x1))) - static_cast<int>(std::floor(column_at(x0)));
    const int dy = static_cast<int>(std::floor(row_at(y0))) - static_cast<int>(std::floor(row_at(y1)));  // up is +Y
    const double dots = std::hypot(dx, dy);
    char text[160];
    std::snprintf(text, sizeof text, "dX %d dY %d: %.1f dots, %.4f in", dx, dy, dots, dots / 1000.0);
    return text;
}

}  // namespace platform
