/*
 * Sets aperture bitmaps down around flash centres and compares the result dot for dot. The first
 * tests run a whole plot and read the marked dots back from picture.dat. The later ones open a
 * single band with fresh_band, call stamp_aperture directly and read the raw bytes, which also
 * shows bits that a picture cannot. In both, plan() follows the apertures and flashes, and its
 * band set-up gives the line length and offsets the checks use.
 */
#include <gtest/gtest.h>

#include "raster/stamp.h"
#include "raster_fixture.h"

namespace {

using namespace apertures;
using testing_support::dot;
using testing_support::raster_test;

class stamp_test : public raster_test {};

// The bitmap differs top to bottom, so a flip would show. area() prints from y 1002 down, so row
// 2, the single dot, comes first at y 1001 and row 0 last at y 999.
TEST_F(stamp_test, bitmap_row_0_lies_at_the_smallest_y)
{
    define_aperture(shape_round, 10, 3, 3, 0);  // rows 111, 111, 010 from row 0
    gerber::create_flash(1000, 1000, 10);
    plan();
    EXPECT_EQ(area(plot(), 998, 1002, 998, 1002),
              "00000\n"
              "00100\n"
              "01110\n"
              "01110\n"
              "00000\n");
}

TEST_F(stamp_test, even_sizes_put_the_extra_column_low_and_the_extra_line_high)
{
    define_aperture(shape_rectangle, 10, 4, 4, 0);
    gerber::create_flash(1000, 1000, 10);
    plan();
    EXPECT_EQ(area(plot(), 997, 1002, 998, 1003),
              "000000\n"
              "011110\n"  // y 1002
              "011110\n"
              "011110\n"
              "011110\n"  // y 999
              "000000\n");
}

TEST_F(stamp_test, every_shape_lands_centred_on_its_flash)
{
    define_aperture(shape_round, 10, 5, 5, 0);
    define_aperture(shape_oval, 11, 7, 3, 0);
    define_aperture(shape_thermal, 12, 11, 7, 3);
    define_aperture(shape_m, 13, 9, 9, 0);
    gerber::create_flash(100, 100, 10);
    gerber::create_flash(200, 100, 11);
    gerber::create_flash(300, 100, 12);
    gerber::create_flash(400, 100, 13);
    plan();
    auto dots = plot();
    EXPECT_EQ(area(dots, 97, 103, 97, 103), "0000000\n0011100\n0111110\n0111110\n0111110\n0011100\n0000000\n");
    // A wide oval is the small circle of radius 1 stretched: its top row is short.
    EXPECT_EQ(area(dots, 196, 204, 99, 101), "001111100\n011111110\n011111110\n");
    EXPECT_EQ(area(dots, 295, 305, 95, 105),
              "00010001000\n00110001100\n01110001110\n01100000110\n00000000000\n00000000000\n"
              "00000000000\n01100000110\n01110001110\n00110001100\n00010001000\n");
    EXPECT_EQ(area(dots, 390, 410, 90, 110).find('1'), std::string::npos) << "an M aperture exposes nothing";
}

TEST_F(stamp_test, a_stamp_is_cut_at_the_line_s_last_byte_and_at_line_0)
{
    define_aperture(shape_rectangle, 10, 9, 9, 0);
    gerber::create_flash(1000, 1000, 10);
    plan();
    fresh_band(990);
    const int last_x = device::x_offset + device::plot_line_length - 1;
    raster::stamp_aperture(static_cast<std::int16_t>(last_x - 1), 991, *aperture_table[10]);
    std::set<std::pair<dot, int>> expected;
    for (int y = 990; y <= 995; ++y)  // rows below line 0 belong to the next band
        for (int x = last_x - 5; x <= last_x; ++x)
            expected.insert({{x, y}, 1});
    EXPECT_EQ(band_bytes(0), expected);
}

// The two stamps overlap at x 100 and 101, where adding or toggling instead of OR would give a
// different byte. The 0x40 put in beforehand must survive as 0x41.
TEST_F(stamp_test, positive_stamps_or_and_negative_stamps_clear_bit_0)
{
    define_aperture(shape_rectangle, 10, 3, 1, 0);
    gerber::create_flash(100, 100, 10);
    plan();
    fresh_band(100);
    raster::current_line(0)[100 - device::x_offset] = 0x40;
    raster::stamp_aperture(100, 100, *aperture_table[10]);
    raster::stamp_aperture(101, 100, *aperture_table[10]);
    EXPECT_EQ(band_bytes(0), (std::set<std::pair<dot, int>>{{{99, 100}, 1}, {{100, 100}, 0x41}, {{101, 100}, 1},
                                                             {{102, 100}, 1}}));
    // A negative band starts at 0xFF, and clearing bit 0 twice still leaves 0xFE.
    fresh_band(100, true);
    raster::stamp_aperture(100, 100, *aperture_table[10]);
    raster::stamp_aperture(101, 100, *aperture_table[10]);
    EXPECT_EQ(band_bytes(0xFF), (std::set<std::pair<dot, int>>{{{99, 100}, 0xFE}, {{100, 100}, 0xFE},
                                                                {{101, 100}, 0xFE}, {{102, 100}, 0xFE}}));
}

TEST_F(stamp_test, a_flash_outside_the_band_or_without_a_bitmap_writes_nothing)
{
    define_aperture(shape_round, 10, 5, 5, 0);
    // The second allocation from here fails, which leaves aperture 11 in the table but with no
    // bitmap.
    p.heap.fail_nth(2);
    define_aperture(shape_round, 11, 5, 5, 0);  // no bitmap
    gerber::create_flash(100, 100, 10);
    plan();
    fresh_band(200);
    raster::stamp_aperture(100, 100, *aperture_table[10]);
    raster::stamp_aperture(100, 300, *aperture_table[10]);
    fresh_band(98);
    raster::stamp_aperture(100, 100, *aperture_table[11]);
    EXPECT_TRUE(band_bytes(0).empty());
    // plan() already took the earlier output, so this covers the stamping alone.
    EXPECT_EQ(take_transcript(), "");
}

}  // namespace
