/*
 * Runs whole plots of tiny boards and checks what comes out: the band-by-band transcript,
 * picture.dat, the PNG, and what remains when a failed write, a refused commit or a stop signal
 * cuts the plot short. A test creates flashes and draws, calls plan() to settle the bands and the
 * line length, then calls plot() for the marked dots or raster::run_plot where the returned error
 * matters. Failures are ordered through p.files beforehand. raster::png_path is global and
 * outlives a plot, so it is cleared after use. Taking the transcript empties it.
 */
#include <png.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/stop_signal.h"
#include "raster/picture.h"
#include "raster_fixture.h"
#include "support/transcripts.h"

namespace {

using namespace apertures;
using testing_support::dot;
using testing_support::lines_of;
using testing_support::stop_lines;
using testing_support::raster_test;

class plot_loop_test : public raster_test {
protected:
    // Plots with a PNG and reads it back with the library: its size,
    // resolution and dots.
    void png_round_trip(int extra);

    void SetUp() override
    {
        raster_test::SetUp();
        p.card.preset(0x302, 0x11);
        define_aperture(shape_round, 10, 1, 1, 0);
        define_aperture(shape_round, 11, 5, 5, 0);
        // Drops whatever the setup printed, so that a test can compare its plot's transcript
        // whole.
        take_transcript();
    }
};

// The first band's lowest line is 250 above the top flash: 1000 + 250 = 1250, so it covers 1349
// down to 1250. Bands step down by 100 until one starts below -250. The band at -250 does not end
// the plot; the one at -350 does, which makes (1250 + 350) / 100 + 1 = 17.
TEST_F(plot_loop_test, bands_run_from_the_top_margin_to_below_the_bottom_one)
{
    gerber::create_flash(0, 0, 10);
    gerber::create_flash(0, 1000, 10);
    plan();
    ASSERT_EQ(device::mils_per_band, 100);
    plot();
    auto lines = lines_of(take_transcript());
    std::vector<std::string> marking;
    for (const std::string& l : lines)
        if (l.starts_with("marking band # "))
            marking.push_back(l);
    ASSERT_EQ(marking.size(), 17u);
    EXPECT_EQ(marking[0], "marking band # 1   line # 1250");
    EXPECT_EQ(marking[1], "marking band # 2   line # 1150");
    EXPECT_EQ(marking[16], "marking band # 1   line # -350");
    EXPECT_EQ(lines[lines.size() - 6], "Waiting on band 1 to finish plotting.");
    EXPECT_EQ(lines[lines.size() - 5], " plot is done.");
    // The header gives the planned 1500 lines, 1000 between the flashes and 250 at each end, but
    // whole bands are written: 17 of 100 lines, and the header line itself.
    auto picture = lines_of(*p.files.get("picture.dat"));
    EXPECT_EQ(picture.size(), 1u + 1700u);
    EXPECT_EQ(picture[0], "500    1500\r");
}

// The first line number is 10 for the flash's centre, 2 for half of its five dots and 250 of
// margin: 262. The flash message comes in every band, even those the flash does not touch, and the
// band number alternates between 1 and 2.
TEST_F(plot_loop_test, a_whole_plot_writes_its_transcript_in_order)
{
    gerber::create_flash(10, 10, 11);
    gerber::create_draw(0, 0, 20, 0, 10);
    plan();
    plot();
    EXPECT_EQ(take_transcript(),
              std::string("marking band # 1   line # 262\nall flashes done, now doing draws.\n"
                          "marking band # 2   line # 162\nall flashes done, now doing draws.\n"
                          "marking band # 1   line # 62\nall flashes done, now doing draws.\n"
                          "marking band # 2   line # -38\nall flashes done, now doing draws.\n"
                          "marking band # 1   line # -138\nall flashes done, now doing draws.\n"
                          "marking band # 2   line # -238\nall flashes done, now doing draws.\n"
                          "marking band # 1   line # -338\nall flashes done, now doing draws.\n"
                          "Waiting on band 1 to finish plotting.\n plot is done.\n") +
                  stop_lines);
}

TEST_F(plot_loop_test, a_plot_without_flashes_never_says_it_did_them)
{
    gerber::create_draw(0, 0, 20, 0, 10);
    plan();
    plot();
    EXPECT_EQ(take_transcript().find("all flashes done"), std::string::npos);
}

TEST_F(plot_loop_test, picture_lines_leave_out_the_last_four_dots_and_stop_at_15000)
{
    gerber::create_flash(0, 0, 10);
    plan();
    ASSERT_EQ(device::plot_line_length, 500);
    plot();
    auto picture = lines_of(*p.files.get("picture.dat"));
    EXPECT_EQ(picture[1], std::string(496, ' ') + "\r");
    // Index 0 is the header, so this is raster row 349: 100 lines of the first band, then 249 more
    // down to Y 0. The dot follows 250 columns of left margin, and 250 + 1 + 245 makes the 496
    // written.
    EXPECT_EQ(picture[100 + 250], std::string(250, ' ') + "*" + std::string(245, ' ') + "\r");

    reset_state();
    SetUp();
    gerber::create_flash(0, 0, 10);
    gerber::create_flash(15100, 0, 10);
    plan();
    ASSERT_EQ(device::plot_line_length, 15600);
    plot();
    picture = lines_of(*p.files.get("picture.dat"));
    // Leaving out four dots would still give 15596, so the limit of 15000 decides here; the return
    // character makes 15001. The header keeps the full 15600.
    EXPECT_EQ(picture[1].size(), 15001u);
    EXPECT_EQ(picture[0], "15600    500\r");
    EXPECT_EQ(p.files.expected("picture.dat"), p.files.get("picture.dat")->size())
        << "the room made for the picture is what it takes";
}

TEST_F(plot_loop_test, a_negative_plot_marks_the_background)
{
    gerber::create_flash(100, 100, 11);
    plan();
    auto dots = plot({.negative = true});
    // The window reaches one dot beyond the five-dot flash on each side, so its zeros show the
    // flash's rounded shape left clear in a marked background.
    EXPECT_EQ(area(dots, 97, 103, 97, 103), "1111111\n1100011\n1000001\n1000001\n1000001\n1100011\n1111111\n");
}

TEST_F(plot_loop_test, a_second_plot_replaces_the_picture)
{
    gerber::create_flash(100, 100, 11);
    plan();
    auto first = plot();
    auto second = plot({.negative = true});
    // The dot at the flash's centre is marked only in the first plot, so finding it clear shows
    // that the second picture took over.
    EXPECT_FALSE(second.count({100, 100}));
    EXPECT_TRUE(first.count({100, 100}));
}

TEST_F(plot_loop_test, a_picture_that_cannot_be_written_leaves_the_old_one)
{
    gerber::create_flash(100, 100, 11);
    plan();
    p.files.put("picture.dat", "old");
    p.files.fail_writes_after(1000);
    platform::file_error error = raster::run_plot({});
    EXPECT_EQ(error.number, 28);
    EXPECT_EQ(error.path, "picture.dat");
    EXPECT_EQ(*p.files.get("picture.dat"), "old");
    std::string text = take_transcript();
    EXPECT_EQ(text.find(" plot is done."), std::string::npos);
    EXPECT_TRUE(text.ends_with(stop_lines)) << "the card is shut down all the same";

    p.files.deny("picture.dat");
    error = raster::run_plot({});
    EXPECT_EQ(error.number, 5);
    // Here the plot fails before any band is marked: the shutdown lines are all it prints.
    EXPECT_EQ(take_transcript(), stop_lines);
    EXPECT_EQ(*p.files.get("picture.dat"), "old");
}

// picture.dat and the PNG are committed as one: when the PNG cannot take its
// place, picture.dat keeps its earlier bytes too.
TEST_F(plot_loop_test, outputs_are_committed_together)
{
    gerber::create_flash(100, 100, 11);
    plan();
    p.files.put("picture.dat", "old picture");
    p.files.put("plot.png", "old png");
    raster::png_path = "plot.png";
    p.files.refuse_place("plot.png");
    platform::file_error error = raster::run_plot({});
    raster::png_path.clear();
    EXPECT_EQ(error.number, 21);
    EXPECT_EQ(error.path, "plot.png");
    EXPECT_EQ(*p.files.get("picture.dat"), "old picture");
    EXPECT_EQ(*p.files.get("plot.png"), "old png");
    const std::string text = take_transcript();
    EXPECT_EQ(text.find(" plot is done."), std::string::npos);
    EXPECT_TRUE(text.ends_with(stop_lines)) << "the card is shut down all the same";
}

// A stop signal that comes during the last band is still honoured: nothing
// is committed. In a child of its own, where the signal handlers are set.
TEST_F(plot_loop_test, a_stop_after_the_last_band_keeps_the_earlier_outputs)
{
    // This style runs the test program afresh for the child instead of carrying on in a bare fork,
    // so the setup above the exit check is run again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gerber::create_flash(100, 100, 11);
    plan();
    p.files.put("picture.dat", "old picture");
    raster::png_path = "plot.png";
    EXPECT_EXIT(
        {
            platform::install_stop_handlers();
            raster::band_progress = [](int done, int total) {
                // Raised from the last progress call, when no later band is left to notice the
                // signal; only a check before the commit can.
                if (done == total)
                    ::raise(SIGTERM);
            };
            int signal = 0;
            try {
                [[maybe_unused]] platform::file_error error = raster::run_plot({});
            } catch (const platform::stop_request& stop) {
                signal = stop.signal;
            }
            const bool kept = *p.files.get("picture.dat") == "old picture" && !p.files.get("plot.png");
            std::_Exit(signal == SIGTERM && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    raster::png_path.clear();
}

// Line lengths of every remainder of 8 dots, so that the last byte of a PNG
// row is sometimes partial.
TEST_F(plot_loop_test, the_png_holds_the_whole_raster)
{
    for (int extra = 0; extra < 8; ++extra) {
        reset_state();
        SetUp();
        png_round_trip(extra);
    }
}

// A failed ASSERT leaves only this function, so the caller's loop still tries the remaining line
// lengths.
void plot_loop_test::png_round_trip(int extra)
{
    define_aperture(shape_rectangle, 12, 7, 3, 0);
    gerber::create_flash(100, 100, 11);
    gerber::create_flash(130, 90, 12);
    // The rightmost mark on the board: each step of extra moves the right edge, and so lengthens
    // the line, by one dot.
    gerber::create_flash(static_cast<std::int16_t>(170 + extra), 90, 10);
    gerber::create_draw(100, 60, 160, 120, 10);
    plan();
    raster::png_path = "plot.png";
    auto picture = plot();
    raster::png_path.clear();
    const std::string* png_bytes = p.files.get("plot.png");
    ASSERT_NE(png_bytes, nullptr);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png_bytes->data(), png_bytes->size()));
    // Asks the library to widen the one-bit dots to a byte each, 0 for black. The row stride of 0
    // below means tightly packed rows, which the indexing by width relies on.
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    std::size_t bands = 0;
    for (const std::string& l : lines_of(take_transcript()))
        bands += l.starts_with("marking band # ");
    EXPECT_EQ(static_cast<int>(image.width), device::plot_line_length);
    const int height = static_cast<int>(image.height);
    EXPECT_EQ(static_cast<std::size_t>(height), bands * static_cast<std::size_t>(device::mils_per_band));
    std::set<dot> from_png;
    const int top = device::y_offset + device::mils_per_band - 1;
    for (int row = 0; row < height; ++row)
        for (int c = 0; c < static_cast<int>(image.width); ++c)
            if (pixels[static_cast<std::size_t>(row) * image.width + static_cast<std::size_t>(c)] == 0)
                from_png.insert({device::x_offset + c, top - row});
    EXPECT_EQ(from_png, picture) << "the same dots (none lie in the last four columns)";
    EXPECT_FALSE(picture.empty());

    // A second reading with the full interface, since the simplified one gives neither the
    // resolution nor the stored bit depth.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct reader {
        const std::string* bytes;
        std::size_t at = 0;
    } source{png_bytes};
    // The callback captures nothing, as the library takes a plain function pointer; its place in
    // the bytes travels through source, which must outlive the reading.
    png_set_read_fn(png, &source, [](png_structp s, png_bytep out, png_size_t n) {
        auto* r = static_cast<reader*>(png_get_io_ptr(s));
        std::memcpy(out, r->bytes->data() + r->at, n);
        r->at += n;
    });
    png_read_info(png, info);
    png_uint_32 x_res = 0, y_res = 0;
    int unit = 0;
    EXPECT_TRUE(png_get_pHYs(png, info, &x_res, &y_res, &unit));
    // One dot is a thousandth of an inch: 1000 / 0.0254 is 39370.08 dots a metre, stored as a
    // whole number.
    EXPECT_EQ(x_res, 39370u);
    EXPECT_EQ(y_res, 39370u);
    EXPECT_EQ(unit, PNG_RESOLUTION_METER);
    EXPECT_EQ(png_get_bit_depth(png, info), 1);
    png_destroy_read_struct(&png, &info, nullptr);
}

}  // namespace
