/*
 * Checks how straight and oblique draws are filled, from the rounding of half an aperture's width
 * up to whole plots. Some tests create draws and compare the dots that stroked() reads back with a
 * set worked out by hand. Others open one band with fresh_band and call the fill routines
 * directly, so that byte values, clamping and refusals show. SetUp has to run again after
 * reset_state, since it supplies the apertures and corner flashes that the scenes rest on.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "raster/draw_geometry.h"
#include "raster/stroke.h"
#include "raster_fixture.h"

namespace {

using namespace apertures;
using testing_support::dot;
using testing_support::raster_test;

// Draws with apertures whose bitmaps are clear (shape M), so that only the
// swept rectangle shows; a 1-dot round aperture at the corners of the scene
// fixes the extents.
class stroke_test : public raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        define_aperture(shape_round, 9, 1, 1, 0);
        // Aperture 10 + w is w dots wide, so numbers 11 to 21 hold widths 1 to 11; width(w) relies
        // on this numbering.
        for (int w = 1; w <= 11; ++w)
            define_aperture(shape_m, static_cast<std::int16_t>(10 + w), static_cast<std::int16_t>(w), 1, 0);
        define_aperture(shape_round, 30, 5, 5, 0);
        gerber::create_flash(0, 0, 9);
        gerber::create_flash(400, 400, 9);
    }
    static std::int16_t width(int w) { return static_cast<std::int16_t>(10 + w); }
    // The dots of the plot less the two corner flashes.
    std::set<dot> stroked()
    {
        plan();
        auto dots = plot();
        dots.erase({0, 0});
        dots.erase({400, 400});
        return dots;
    }
    // Both ends are included: box(100, 140, 95, 105) is 41 columns by 11 lines.
    static std::set<dot> box(int x0, int x1, int y0, int y1)
    {
        std::set<dot> dots;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                dots.insert({x, y});
        return dots;
    }
};

TEST_F(stroke_test, half_widths_round_half_to_even)
{
    // Ties go to the even neighbour: width 5 gives 2.5 and so 2, width 7 gives 3.5 and so 4.
    const int expected[] = {0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6};
    for (int w = 1; w <= 11; ++w)
        EXPECT_EQ(raster::round_even(w / 2.0), expected[w - 1]) << "width " << w;
    // Against the library's rounding, halves and negatives among them.
    std::mt19937 rng(3);
    // Eighths are exact in a double, so 4 of them make a true tie, and the range keeps the rounded
    // value within 16 bits.
    std::uniform_int_distribution<int> whole(-32000, 32000), eighths(0, 7);
    for (int i = 0; i < 100000; ++i) {
        const double v = whole(rng) + eighths(rng) / 8.0;
        ASSERT_EQ(raster::round_even(v), static_cast<std::int16_t>(std::nearbyint(v))) << v;
    }
}

TEST_F(stroke_test, an_equal_y_draw_fills_its_rectangle)
{
    gerber::create_draw(100, 100, 140, 100, width(10));
    EXPECT_EQ(stroked(), box(100, 140, 95, 105));
}

TEST_F(stroke_test, widths_5_and_7_fill_5_and_9_lines)
{
    gerber::create_draw(100, 100, 140, 100, width(5));
    gerber::create_draw(100, 200, 140, 200, width(7));
    // A vertical draw spreads across x instead: half of 5 rounds to 2, which gives columns 298 to
    // 302.
    gerber::create_draw(300, 100, 300, 120, width(5));
    std::set<dot> expected = box(100, 140, 98, 102);
    expected.merge(box(100, 140, 196, 204));
    expected.merge(box(298, 302, 100, 120));
    EXPECT_EQ(stroked(), expected);
}

TEST_F(stroke_test, a_point_draw_fills_a_one_dot_column_on_two_stamps)
{
    gerber::create_draw(200, 200, 200, 200, width(10));
    EXPECT_EQ(stroked(), box(200, 200, 195, 205));
    reset_state();
    SetUp();
    gerber::create_draw(200, 200, 200, 200, 30);  // round 5: the stamp and the column
    std::set<dot> expected = box(200, 200, 198, 202);
    for (int y = 198; y <= 202; ++y)
        for (int x = 198; x <= 202; ++x)
            if (!((y == 198 || y == 202) && (x == 198 || x == 202)))
                expected.insert({x, y});
    EXPECT_EQ(stroked(), expected);
}

TEST_F(stroke_test, a_width_1_oblique_draw_follows_the_bresenham_path)
{
    gerber::create_draw(100, 100, 110, 103, width(1));  // X-major
    gerber::create_draw(200, 100, 203, 110, width(1));  // Y-major
    // The X-major draw leaves just five dots on its four lines, not one for each column it
    // crosses; the Y-major draw leaves one on each of its eleven lines.
    std::set<dot> expected = {{110, 103}, {108, 102}, {105, 101}, {100, 100}, {101, 100}};
    for (auto [x, y] : std::initializer_list<dot>{{203, 110}, {203, 109}, {202, 108}, {202, 107}, {202, 106},
                                                  {201, 105}, {201, 104}, {201, 103}, {201, 102}, {200, 101},
                                                  {200, 100}})
        expected.insert({x, y});
    EXPECT_EQ(stroked(), expected);
}

TEST_F(stroke_test, an_oblique_draw_fills_a_rotated_rectangle_between_its_ends)
{
    gerber::create_draw(100, 100, 200, 200, width(11));  // 45 degrees, h = 6
    auto dots = stroked();
    // On the diagonal, and within h of it across the stroke; nothing beyond.
    for (int t = 100; t <= 200; ++t)
        EXPECT_TRUE(dots.count({t, t})) << t;
    for (auto [x, y] : dots) {
        // The distance of a dot from the line x = y is |x - y| / sqrt(2); the extra 1.0 below
        // allows for rounding to whole dots.
        double across = std::abs((x - y) / std::sqrt(2.0));
        EXPECT_LE(across, 6.0 + 1.0) << x << "," << y;
    }
    EXPECT_TRUE(dots.count({153, 147}));
    // 10 / sqrt(2) is about 7.07, just past the limit of 7, while (153, 147) above lies about 4.24
    // from the centre line.
    EXPECT_FALSE(dots.count({155, 145}));
}

TEST_F(stroke_test, a_draw_is_filled_the_same_across_any_band_cut)
{
    gerber::create_draw(20, 30, 380, 371, width(7));
    gerber::create_draw(20, 300, 300, 20, width(4));
    gerber::create_draw(50, 50, 50, 350, width(11));
    plan();
    auto whole = plot();
    for (int lines : {1, 3, 7, 10, 33}) {
        plan(lines);
        EXPECT_EQ(plot(), whole) << lines << " lines a band";
    }
}

TEST_F(stroke_test, negative_fills_clear_bit_0_and_spans_write_whole_bytes)
{
    plan();
    fresh_band(100, true);
    // Columns passed to fill_span count from the start of the plot line, hence the subtraction of
    // x_offset.
    raster::fill_span(static_cast<std::int16_t>(110 - device::x_offset), static_cast<std::int16_t>(112 - device::x_offset), 100);
    gerber::draw_rec straight{1, 120, 121, 101, 101, aperture_table[11], nullptr};
    raster::stroke_draw(straight, raster::band_window);
    EXPECT_EQ(band_bytes(0xFF), (std::set<std::pair<dot, int>>{{{110, 100}, 0}, {{111, 100}, 0}, {{112, 100}, 0},
                                                                {{120, 101}, 0xFE}, {{121, 101}, 0xFE}}));
}

TEST_F(stroke_test, fill_span_clamps_and_reverses)
{
    plan();
    struct case_t {
        int xa, xb;
        std::set<int> columns;
    };
    const int last = device::plot_line_length - 1;
    // With {3, 0} the two dots ending at xb would be -1 and 0, and only column 0 is on the line.
    const case_t cases[] = {
        {5, 7, {5, 6, 7}},
        {10, 5, {4, 5}},              // crossing edges: the two dots ending at xb
        {-5, 2, {0, 1, 2}},
        {-9, -1, {}},                 // wholly left of the line
        {3, 0, {0}},
        {last - 1, last + 9, {last - 1, last}},
        {last + 5, last + 2, {last}},     // both clamped to the last byte
    };
    for (const case_t& c : cases) {
        fresh_band(100);
        raster::fill_span(static_cast<std::int16_t>(c.xa), static_cast<std::int16_t>(c.xb), 100);
        raster::fill_span(static_cast<std::int16_t>(c.xa), static_cast<std::int16_t>(c.xb), 99);   // below the band
        raster::fill_span(static_cast<std::int16_t>(c.xa), static_cast<std::int16_t>(c.xb), 200);  // above it
        std::set<int> columns;
        for (auto& [at, value] : band_bytes(0))
            columns.insert(at.first - device::x_offset);
        EXPECT_EQ(columns, c.columns) << c.xa << ".." << c.xb;
    }
}

TEST_F(stroke_test, dual_bresenham_refuses_edges_that_do_not_match)
{
    plan();
    fresh_band(100);
    // The edges end on the same line, 110, but start on 100 and 101; that difference is enough for
    // the fill to be refused with nothing written.
    raster::dual_bresenham(0, 100, 5, 110, 10, 101, 20, 110);
    EXPECT_EQ(take_transcript(), " Y coord mismatch in dual bresenham.\n");
    EXPECT_TRUE(band_bytes(0).empty());
}

}  // namespace
