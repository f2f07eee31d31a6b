// The raster loupe's picture of a small known raster at 1:1 and at 8
// screen pixels a dot, the reduced views against a plain count of the dots,
// the zoom about the pointer and the readouts.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/raster_view.h"

namespace {

using platform::dot_bitmap;
using platform::raster_view;

// '#' marked, '.' clear, one text row a raster row.
std::shared_ptr<dot_bitmap> bitmap(const std::vector<std::string>& rows, int band_lines = 1)
{
    auto b = std::make_shared<dot_bitmap>(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), band_lines);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                b->row(static_cast<int>(y))[x / 64] |= std::uint64_t{1} << (x % 64);
    return b;
}

// '#' black, '.' white, '+' the grid, ' ' past the plot's edges.
std::vector<std::string> drawn(const raster_view& view)
{
    const std::vector<std::uint8_t> grey = view.render();
    std::vector<std::string> rows;
    for (int y = 0; y < view.height(); ++y) {
        std::string row;
        for (int x = 0; x < view.width(); ++x) {
            const std::uint8_t g = grey[static_cast<std::size_t>(y * view.width() + x)];
            row += g == raster_view::marked_grey  ? '#'
                   : g == raster_view::clear_grey ? '.'
                   : g == raster_view::grid_grey  ? '+'
                   : g == raster_view::outside_grey ? ' '
                                                   : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

const std::vector<std::string> known = {
    "#..#",
    ".##.",
    "#...",
};

// At 1:1 each pixel is a dot; at 8 screen pixels a dot each dot is a square
// in the grid, cut where the view starts within a dot.
TEST(raster_view_test, zoomed_in_the_view_shows_the_dots_as_drawn_by_hand)
{
    const struct {
        double zoom, left, top;
        int width, height;
        std::vector<std::string> picture;
    } cases[] = {
        {1, -1, -1, 6, 5,  // dot (0, 0) at screen pixel (1, 1)
         {
             "      ",
             " #..# ",
             " .##. ",
             " #... ",
             "      ",
         }},
        {8, 1.5, 0.5, 20, 12,  // half of dot 1 at the left, half of row 0 at the top
         {
             "....+.......+#######",
             "....+.......+#######",
             "....+.......+#######",
             "....+.......+#######",
             "++++++++++++++++++++",
             "####+#######+.......",
             "####+#######+.......",
             "####+#######+.......",
             "####+#######+.......",
             "####+#######+.......",
             "####+#######+.......",
             "####+#######+.......",
         }},
    };
    for (const auto& c : cases) {
        raster_view view(bitmap(known));
        view.resize(c.width, c.height);
        view.set_view(c.zoom, c.left, c.top);
        EXPECT_EQ(drawn(view), c.picture) << "at " << c.zoom << " pixels a dot";
    }
}

// Zoomed out, each pixel is the share of marked dots it covers, whether
// counted from the bits or taken from the reductions.
TEST(raster_view_test, reduced_views_average_the_dots_they_cover)
{
    std::mt19937 rng(7);
    std::vector<std::string> rows(700, std::string(900, '.'));
    for (auto& row : rows)
        for (char& c : row)
            if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
                c = '#';
    for (int y = 0; y < 320; ++y)  // a solid block and a clear one
        for (int x = 0; x < 320; ++x) {
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
            rows[static_cast<std::size_t>(y + 350)][static_cast<std::size_t>(x + 500)] = '.';
        }
    raster_view view(bitmap(rows));
    EXPECT_LT(view.reduction_bytes() * 20, std::size_t{900} * 700 / 8) << "the reductions are small beside the bits";
    view.resize(40, 30);
    for (double dots_a_pixel : {2.0, 5.0, 16.0, 20.0, 64.0}) {
        SCOPED_TRACE(dots_a_pixel);
        view.set_view(1 / dots_a_pixel, 0, 0);
        const std::vector<std::uint8_t> grey = view.render();
        for (int py = 0; py < 30; ++py)
            for (int px = 0; px < 40; ++px) {
                const int x0 = static_cast<int>(px * dots_a_pixel), y0 = static_cast<int>(py * dots_a_pixel);
                const int x1 = std::min(900, static_cast<int>((px + 1) * dots_a_pixel));
                const int y1 = std::min(700, static_cast<int>((py + 1) * dots_a_pixel));
                const std::uint8_t g = grey[static_cast<std::size_t>(py * 40 + px)];
                if (x0 >= 900 || y0 >= 700) {
                    EXPECT_EQ(g, raster_view::outside_grey);
                    continue;
                }
                int marked = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        marked += rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
                const double expected = 255.0 * (1.0 - static_cast<double>(marked) / ((x1 - x0) * (y1 - y0)));
                // The reductions round to whole cells of 16 dots and more.
                ASSERT_NEAR(g, expected, dots_a_pixel < 16 ? 0.5 : 24) << px << ", " << py;
            }
        EXPECT_EQ(grey[0], 0) << "the solid block is black";
        const int white_x = static_cast<int>(600 / dots_a_pixel), white_y = static_cast<int>(400 / dots_a_pixel);
        if (white_x < 40 && white_y < 30) {
            EXPECT_EQ(grey[static_cast<std::size_t>(white_y * 40 + white_x)], 255) << "the clear block is white";
        }
    }
}

TEST(raster_view_test, the_wheel_zooms_about_the_pointer_and_home_fits)
{
    raster_view view(bitmap(std::vector<std::string>(300, std::string(400, '.'))));
    view.resize(200, 100);
    view.fit();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0 / 3);
    EXPECT_DOUBLE_EQ(view.column_at(100), 200);
    EXPECT_DOUBLE_EQ(view.row_at(50), 150);
    const double column = view.column_at(30), row = view.row_at(70);
    view.zoom_about(4, 30, 70);
    EXPECT_DOUBLE_EQ(view.zoom(), 4.0 / 3);
    EXPECT_DOUBLE_EQ(view.column_at(30), column);
    EXPECT_DOUBLE_EQ(view.row_at(70), row);
    view.zoom_about(1000, 30, 70);
    EXPECT_EQ(view.zoom(), raster_view::most_zoom);
    view.pan(64, -128);
    EXPECT_DOUBLE_EQ(view.column_at(30), column - 1);
    EXPECT_DOUBLE_EQ(view.row_at(70), row + 2);
    view.fit();
    EXPECT_DOUBLE_EQ(view.column_at(100), 200);
}

TEST(raster_view_test, the_readouts_give_plot_places_in_dots_and_inches)
{
    auto b = bitmap(std::vector<std::string>(300, std::string(400, '.')));
    b->x0 = -250;
    b->y_top = 2849;
    raster_view view(b);
    view.resize(100, 100);
    view.set_view(8, 1250, 100);
    // Screen (20, 44) lies in column 1252, row 105.
    EXPECT_EQ(view.position_text(20, 44), "X 1002 Y 2744 dots, X 1.002 Y 2.744 in (column 1252, row 105)");
    EXPECT_EQ(view.distance_text(20, 44, 44, 12), "dX 3 dY 4: 5.0 dots, 0.0050 in");
}

}  // namespace
