// The preview's reduction: each pixel the share of marked dots in its part of
// the raster, in both polarities.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "raster/coverage.h"
#include "raster/picture.h"
#include "raster/preview.h"

namespace {

// A raster of 32 x 16 dots in one band, in cells of 8 x 8 dots.
constexpr int wide = 32, high = 16;

std::vector<std::uint8_t> reduced(const std::function<void(raster::coverage&)>& draw, bool set_is_clear, int width,
                                  int height)
{
    raster::preview_grid grid(4);
    grid.reset(wide, high);
    EXPECT_EQ(grid.scale(), 8);
    raster::coverage dots;
    dots.reset(high, wide);
    draw(dots);
    auto sink = raster::open_preview(grid, {wide, 0, high - 1, high, 1, high});
    EXPECT_FALSE(sink->write_band({&dots, set_is_clear, {}}));
    platform::output_set outputs;
    EXPECT_FALSE(sink->finish(outputs));
    return grid.grey(width, height);
}

TEST(preview_test, each_pixel_is_the_share_of_marked_dots_in_its_cell)
{
    auto column_3 = [](raster::coverage& d) {
        for (int line = 0; line < high; ++line)
            d.set(line, 3, 3);
    };
    // Band line 10 is raster row 5, in the top row of cells.
    auto row_5 = [](raster::coverage& d) { d.set(10, 0, wide - 1); };
    auto everything = [](raster::coverage& d) { d.set_lines(0, high - 1, 0, wide - 1); };
    auto nothing = [](raster::coverage&) {};
    const struct {
        const char* name;
        std::function<void(raster::coverage&)> draw;
        bool negative;  // a set bit is a clear dot
        std::vector<std::uint8_t> cells;  // 4 x 2
    } cases[] = {
        {"a one-dot line, positive", column_3, false, {223, 255, 255, 255, 223, 255, 255, 255}},
        {"a one-dot line, negative", column_3, true, {32, 0, 0, 0, 32, 0, 0, 0}},
        {"a one-dot row, positive", row_5, false, {223, 223, 223, 223, 255, 255, 255, 255}},
        {"a one-dot row, negative", row_5, true, {32, 32, 32, 32, 0, 0, 0, 0}},
        {"all marked", everything, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"all clear in a negative", everything, true, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"all clear", nothing, false, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"all marked in a negative", nothing, true, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reduced(c.draw, c.negative, 4, 2), c.cells) << c.name;

    // Coarser than the cells: one pixel of 16 x 16 dots holds 16 marked.
    EXPECT_EQ(reduced(column_3, false, 2, 1), (std::vector<std::uint8_t>{239, 255}));
    // Finer: each pixel shows its cell's share.
    const std::vector<std::uint8_t> fine = reduced(column_3, true, 8, 4);
    EXPECT_EQ(fine[0], 32);
    EXPECT_EQ(fine[1], 32);
    EXPECT_EQ(fine[2], 0);
}

// An outline marks whole cells; outside the raster nothing.
TEST(preview_test, an_outline_marks_whole_cells)
{
    raster::preview_grid grid(2);
    grid.reset(20, 10);  // cells of 10 x 10 dots at plot (0, 0) top left
    grid.mark(12, -3);
    grid.mark(25, 0);
    grid.mark(0, 1);
    EXPECT_EQ(grid.grey(2, 1), (std::vector<std::uint8_t>{255, 0}));
}

// A run or a path marked at once marks the cells its points mark one by one,
// on grids whose last cells are partial, with features inside and reaching
// past every edge.
TEST(preview_test, runs_and_paths_mark_as_their_points_do)
{
    std::mt19937 random(18);
    auto within = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int round = 0; round < 300; ++round) {
        const int dots_w = within(1, 70), dots_h = within(1, 70), cells = within(1, 9);
        raster::preview_grid fast(cells), plain(cells);
        fast.reset(dots_w, dots_h);  // plot (0, 0) top left, Y growing up
        plain.reset(dots_w, dots_h);
        const int s = plain.scale();
        for (int feature = 0; feature < 6; ++feature) {
            const int x = within(-20, dots_w + 20), y = within(-dots_h - 20, 20);
            if (within(0, 1) == 0) {
                const int count = within(-1, 12);
                fast.mark_run(x, y, count);
                for (int i = 0; i < count; ++i)
                    plain.mark(x + i * s, y);
            } else {
                // Often straight across or down.
                const int x2 = within(0, 2) == 0 ? x : within(-20, dots_w + 20);
                const int y2 = within(0, 2) == 0 ? y : within(-dots_h - 20, 20);
                fast.mark_path(x, y, x2, y2);
                const int steps = std::max(std::abs(x2 - x), std::abs(y2 - y)) / s + 1;
                for (int i = 0; i <= steps; ++i)
                    plain.mark(x + (x2 - x) * i / steps, y + (y2 - y) * i / steps);
            }
        }
        // A pixel a dot shows each cell's share alone.
        ASSERT_EQ(fast.grey(dots_w, dots_h), plain.grey(dots_w, dots_h))
            << "round " << round << ", " << dots_w << " x " << dots_h << " dots, " << cells << " cells a side";
    }
}

}  // namespace
