/*
 * Drives the Gerber load and plot commands through a simulated window and checks what the user
 * would see: status lines, console transcript, message boxes, status bar and preview. Each test
 * starts with a small aperture list loaded by SetUp and usually passes its Gerber text to load(),
 * which stores it as a file and chooses the command. Loads accumulate in global plot lists,
 * extents and bands, so the order of commands matters, and a test that wants a second clean run
 * has to reset that state itself.
 */
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "shell/options.h"
#include "shell/plot_listing.h"
#include "shell/preview.h"
#include "support/shell_fixture.h"

namespace {

using platform::command_result;
using testing_support::lines_of;
using testing_support::shell_test;

class gerber_command_test : public shell_test {
protected:
    // D10 is a single dot and D11 is 11 dots wide, so D11 widens the extents by 5 on each side
    // while D10 leaves them at the coordinates. The transcript and status log are emptied last, so
    // that tests don't see the output of the aperture load.
    void SetUp() override
    {
        shell_test::SetUp();
        p.files.put("a.apl", "D10 C 1 1 0 F\r\nD11 C 11 11 0 F\r\n");
        win.choose(shell::id_aperture, "a.apl");
        take_transcript();
        win.status_log.clear();
    }
    // Each call overwrites the same plot.top, but the features of earlier calls stay in the plot
    // lists until the state is reset.
    command_result load(const std::string& text)
    {
        p.files.put("plot.top", text);
        return win.choose(shell::id_gerber, "plot.top");
    }
    // Picks out one status line over all loads, oldest first, so back() gives the latest. The
    // colon is part of the prefix, which keeps 17 from matching 170.
    std::vector<std::string> status_from(int id)
    {
        std::vector<std::string> out;
        for (const std::string& s : win.status_log)
            if (s.starts_with(std::to_string(id) + ": "))
                out.push_back(s);
        return out;
    }
};

TEST_F(gerber_command_test, a_load_shows_its_summary_plans_the_bands_and_lists_the_plot)
{
    p.console.add_input("ok");
    // The coordinates left out keep their last values: X1500 runs horizontally at y 2000, Y2500
    // vertically at x 1500, and the bare D01 goes nowhere and counts as a degenerate point draw.
    // The 11-dot aperture adds 5 around 1000..1800 and 2000..2900, which gives 995..1805 and
    // 1995..2905.
    EXPECT_EQ(load("%FSLAX23Y23*%\r\nD11*\r\nX1000Y2000D03*\r\nX1000Y2000D02*\r\nX1500D01*\r\nY2500D01*\r\n"
                   "X1800Y2900D01*\r\nD01*\r\n"),
              command_result::done);
    EXPECT_EQ(win.status_log, (std::vector<std::string>{
                                  "170: 8 Gerber Lines read in.",
                                  "171: X Min = 995 X max = 1805",
                                  "172: Y Min = 1995 Y max = 2905",
                                  "173: 1  flashes in plot file.",
                                  "174: 1 Degenerate point draws,",
                                  "175: 1 Vertical draws,",
                                  "176: 1 Horizontal draws,",
                                  "177: 1 Diagonal draws in plot file.",
                                  "178: Plot will take 3405 rotations.",
                                  "179: Rasterizing Band is 100 lines.",
                              }));
    EXPECT_TRUE(shell::gerber_loaded);
    EXPECT_EQ(win.console_waits, 1);
    std::string text = take_transcript();
    const std::string tail =
        "largest heap chunk available 2147483647\n"
        "waiting for you to read this.\n"
        "Flash    1000   2000   11\n"
        "Draw   1000   2000   1500   2000   11\n"
        "Draw   1500   2000   1500   2500   11\n"
        "Draw   1500   2500   1800   2900   11\n"
        "Draw   1800   2900   1800   2900   11\n";
    EXPECT_TRUE(text.ends_with(tail)) << text;
    EXPECT_NE(text.find(" Gerber numeric format, X 23    Y 23\n Plot line length is 1310\n"), std::string::npos);
    EXPECT_EQ(win.repaints, 2) << "one after the aperture list, one after the Gerber file";
}

// Several blocks of listing, against each line formatted on its own, on one
// thread and on several (more blocks than the ring that holds them).
TEST_F(gerber_command_test, a_long_listing_holds_every_line_across_its_blocks)
{
    // A fixed seed gives the same plot on every run, so a failure can be repeated.
    std::mt19937 rng(20);
    auto coordinate = [&] { return std::uniform_int_distribution<int>(-32768, 32767)(rng); };
    std::string plot = "D11*\r\n", expected;
    char line[80];
    for (int i = 0; i < 30000; ++i) {
        const int x = coordinate(), y = coordinate();
        std::snprintf(line, sizeof line, "X%dY%dD03*\r\n", x, y);
        plot += line;
        std::snprintf(line, sizeof line, "Flash %7d%7d%5d\n", x, y, 11);
        expected += line;
    }
    // The first draw is expected to start at (0, 0) although 30000 flashes come before it: a flash
    // does not move the point from which the next draw starts. After that, each draw starts where
    // the one before it ended.
    for (int i = 0, x0 = 0, y0 = 0; i < 12000; ++i) {
        const int x = coordinate(), y = coordinate();
        std::snprintf(line, sizeof line, "X%dY%dD01*\r\n", x, y);
        plot += line;
        std::snprintf(line, sizeof line, "Draw%7d%7d%7d%7d%5d\n", x0, y0, x, y, 11);
        expected += line;
        x0 = x;
        y0 = y;
    }
    p.console.add_input("ok");
    load(plot);
    EXPECT_TRUE(take_transcript().ends_with("waiting for you to read this.\n" + expected));
    // Calling the listing directly leaves out the load's messages, so the transcript must equal
    // the expected text exactly, whatever the number of threads; blocks that finish out of order
    // must still be printed in order.
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        shell::listing_threads = threads;
        shell::list_plot_lists();
        EXPECT_EQ(take_transcript(), expected) << threads << " threads";
    }
}

TEST_F(gerber_command_test, mirror_reverses_x_about_the_extents)
{
    // Mirror has to be set before the load, because the reversal takes place during the load and
    // not when the box is clicked.
    win.click(shell::id_mirror);
    load("D10*\r\nX100Y5D03*\r\nX250Y5D03*\r\nX300Y7D02*\r\nX900Y9D01*\r\n");
    std::string text = take_transcript();
    // Each x becomes 100 + 900 - x, the sum of the extents less x: the flash at 250 moves to 750,
    // and the draw from 300 to 900 now runs from 700 to 100. The y values are untouched.
    EXPECT_NE(text.find("largest heap chunk available 2147483647\n"
                        " Reversing X axis \n"
                        "all flashes reversed, now doing draws.\n"
                        "waiting for you to read this.\n"
                        "Flash     900      5    1\n"
                        "Flash     750      5    1\n"
                        "Draw    700      7    100      9    1\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(gerber::plot_extents.x_min, 100) << "the extents stay";
    EXPECT_EQ(gerber::plot_extents.x_max, 900);
}

TEST_F(gerber_command_test, mirror_checked_after_a_load_waits_for_the_next_load)
{
    load("D10*\r\nX100Y5D03*\r\nX900Y5D03*\r\n");
    win.click(shell::id_mirror);
    EXPECT_EQ(plot_lists(), "F 100 5 D10\nF 900 5 D10\n");
    // The new flash lies inside the extents 100..900 of the first load, so the same sum applies to
    // all three: 100 and 900 change places and 300 becomes 700.
    load("D10*\r\nX300Y5D03*\r\n");
    EXPECT_EQ(plot_lists(), "F 900 5 D10\nF 100 5 D10\nF 700 5 D10\n") << "earlier loads are reversed too";
}

TEST_F(gerber_command_test, draws_without_flashes_list_no_flash)
{
    load("D10*\r\nX100Y100D02*\r\nX200Y100D01*\r\n");
    EXPECT_EQ(status_from(173), std::vector<std::string>{"173: 0  flashes in plot file."});
    std::string text = take_transcript();
    // The capital and the trailing space match the start of a listing line only, not the word
    // "flashes" in other messages.
    EXPECT_EQ(text.find("Flash "), std::string::npos);
    EXPECT_TRUE(text.ends_with("waiting for you to read this.\nDraw    100    100    200    100    1\n"));
}

TEST_F(gerber_command_test, a_file_without_features_keeps_the_empty_box_and_plot_refuses)
{
    // A lone end-of-file command leaves the extents at their starting values, minimum 10000 and
    // maximum -10000, which any real feature would replace. The rotation count is the y maximum
    // plus 500, hence -9500 here.
    load("M02*\r\n");
    EXPECT_EQ(status_from(171), std::vector<std::string>{"171: X Min = 10000 X max = -10000"});
    EXPECT_EQ(status_from(178), std::vector<std::string>{"178: Plot will take -9500 rotations."});
    EXPECT_EQ(status_from(179), std::vector<std::string>{"179: Rasterizing Band is 0 lines."});
    EXPECT_NE(take_transcript().find(" Gerber numeric format, X 0    Y 0\nNo flashes or draws to rasterize.\n"
                                     "waiting for you to read this.\n"),
              std::string::npos);
    // A refusal is not a failed command: the result is still done, and the reason goes to a
    // message box, with nothing added to the transcript.
    EXPECT_EQ(win.choose(shell::id_plot), command_result::done);
    EXPECT_EQ(win.messages, std::vector<std::string>{"Help: No flashes or draws to rasterize."});
    EXPECT_EQ(take_transcript(), "");
}

TEST_F(gerber_command_test, rotations_come_from_the_y_maximum_alone)
{
    // 4000 + 500 gives 4500; the minimum of 3000 is not subtracted, so a plot that sits high takes
    // as long as one that begins at the bottom.
    load("D10*\r\nX10Y3000D03*\r\nX10Y4000D03*\r\n");
    EXPECT_EQ(status_from(178), std::vector<std::string>{"178: Plot will take 4500 rotations."});
}

TEST_F(gerber_command_test, a_second_load_appends_and_line_170_shows_the_last_file)
{
    load("D10*\r\nX10Y10D03*\r\n");
    // The line count starts afresh for each file, 2 and then 3, whereas the flash count and the
    // extents below cover both loads.
    load("D10*\r\nX20Y20D03*\r\nM02*\r\n");
    EXPECT_EQ(status_from(170),
              (std::vector<std::string>{"170: 2 Gerber Lines read in.", "170: 3 Gerber Lines read in."}));
    EXPECT_EQ(status_from(173).back(), "173: 2  flashes in plot file.");
    EXPECT_EQ(status_from(171).back(), "171: X Min = 10 X max = 20");
}

TEST_F(gerber_command_test, a_plot_chosen_during_the_wait_runs_inside_it)
{
    // The queued command is carried out while the load is still waiting for the reader, so the
    // plot lists and bands must be ready before the wait begins.
    win.during_wait.push_back({shell::id_plot, std::nullopt});
    load("D10*\r\nX10Y10D03*\r\n");
    std::string text = take_transcript();
    auto wait = text.find("waiting for you to read this.\n");
    auto plot = text.find("marking band # 1   line # 260\n");
    auto done = text.find(" plot is done.\n");
    auto listing = text.find("Flash      10     10    1\n");
    // find() gives npos, the largest value, when a text is missing, so the comparison of wait with
    // plot means something only once plot is known to be found.
    ASSERT_NE(plot, std::string::npos);
    EXPECT_LT(wait, plot);
    EXPECT_LT(done, listing) << "the listing follows the nested plot";
    EXPECT_NE(p.files.get("picture.dat"), nullptr);
}

// The status bar: what each load added, where the picture went and how large
// it is, and the window held for as long as a plot runs, however it ends.
TEST_F(gerber_command_test, the_status_bar_sums_up_each_load_and_plot)
{
    load("D10*\r\nX10Y10D03*\r\n");
    EXPECT_EQ(win.status_bar.back(), "Gerber file plot.top: 1 flashes, 0 draws");
    p.files.put("boards/second.top", "D11*\r\nX20Y20D03*\r\nX20Y900D01*\r\nX30Y30D03*\r\n");
    // The totals in brackets appear because something was loaded before: 1 + 2 flashes and 0 + 1
    // draws. The folder is left out of the name shown.
    win.choose(shell::id_gerber, "boards/second.top");
    EXPECT_EQ(win.status_bar.back(), "Gerber file second.top: 2 flashes, 1 draws (3 flashes, 1 draws loaded in all)");

    win.status_bar.clear();
    win.choose(shell::id_plot);
    const std::string picture = *p.files.get("picture.dat");
    // The first line of the picture is a header. Skipping it leads to the first row of dots, whose
    // length is the width, and the 1 taken from the newline count below is that same header.
    const auto first_line = picture.find("\r\n") + 2;
    const auto lines = std::count(picture.begin(), picture.end(), '\n') - 1;
    const auto dots = picture.find("\r\n", first_line) - first_line;
    ASSERT_EQ(win.status_bar.size(), 2u);
    EXPECT_EQ(win.status_bar[0], "Plotting...");
    EXPECT_EQ(win.status_bar[1], "Picture written to picture.dat: " + std::to_string(lines) + " lines of " +
                                     std::to_string(dots) + " dots");
    // The window is told true when a plot starts and false when it ends; the pair must also be
    // complete after the failure below, or the window would stay held.
    EXPECT_EQ(win.plot_log, (std::vector<bool>{true, false}));

    p.files.deny("picture.dat");
    EXPECT_EQ(win.choose(shell::id_plot), command_result::file_failed);
    // The status bar repeats the message box text with the program's name cut from its front and
    // "Failed: " put in its place.
    EXPECT_EQ(win.status_bar.back(), "Failed: " + win.messages.back().substr(std::string("Kavrolex: ").size()));
    EXPECT_EQ(win.plot_log, (std::vector<bool>{true, false, true, false}));
}

TEST_F(gerber_command_test, refusals_and_cancels_are_said_in_the_status_bar)
{
    win.choose(shell::id_plot);
    EXPECT_EQ(win.status_bar.back(), "Plot refused: You must load Gerber data first!");
    // Choosing a command without a file name stands for a dialog that was cancelled.
    win.choose(shell::id_gerber);
    EXPECT_EQ(win.status_bar.back(), "Gerber file: none chosen");
    win.choose(shell::id_aperture);
    EXPECT_EQ(win.status_bar.back(), "Aperture list: none chosen");
    win.click(shell::id_negative);
    EXPECT_EQ(win.status_bar.back(), "Negative on: the next plot is a negative image");
    win.click(shell::id_mirror);
    EXPECT_EQ(win.status_bar.back(), "Mirror on: X is reversed at the next Gerber load");
    // A refused plot must not hold the window at all, so no start or end is logged.
    EXPECT_TRUE(win.plot_log.empty());
}

// The preview right of the status lines: an outline after the load, the
// raster after the plot, both in the free area in a frame with the size
// under it, on the same place; it grows with the window and fills band by
// band as the plot runs.
TEST_F(gerber_command_test, the_preview_shows_the_board_after_a_load_and_after_a_plot)
{
    // Two 11-dot flashes mark opposite corners, and a one-dot diagonal joins the other two. The
    // flash reaches x 95, further left than the diagonal's start at 100, which is what lets
    // lowest_left find it.
    load("D11*\r\nX100Y100D03*\r\nX5000Y4000D03*\r\nD10*\r\nX100Y4000D02*\r\nX5000Y100D01*\r\n");
    auto painted = [&](int width, int height) {
        testing_support::test_painter paint(width, height);
        win.events->paint(paint);
        return paint;
    };
    // The frame is drawn one pixel outside the image, so its top line is at y - 1 and its right
    // line at x + w; the size text must start below the image.
    auto check_placed = [](const testing_support::test_painter& paint) {
        const auto& i = paint.image;
        EXPECT_GE(i.x, shell::preview_left);
        EXPECT_GE(i.y, shell::preview_top);
        EXPECT_LE(i.x + i.w + 1, paint.width() - 20 + 1);
        ASSERT_EQ(paint.lines.size(), 4u) << "the frame";
        EXPECT_EQ(paint.lines[0].y1, i.y - 1);
        EXPECT_EQ(paint.lines[1].x1, i.x + i.w);
        ASSERT_EQ(paint.texts.size(), 1u);
        EXPECT_GT(paint.texts[0].y, i.y + i.h);
        EXPECT_NE(paint.texts[0].words.find(" dots, "), std::string::npos);
        EXPECT_TRUE(paint.texts[0].words.ends_with(" in"));
    };
    // The flash at (100, 100) is the lowest of the leftmost dark pixels.
    auto lowest_left = [](const testing_support::test_painter& paint) {
        // Image rows count downwards, so the scan of each column starts at the largest y. An image
        // without dark pixels gives (-1, -1).
        const auto& i = paint.image;
        for (int x = 0; x < i.w; ++x)
            for (int y = i.h - 1; y >= 0; --y)
                if (i.at(x, y) < 128)
                    return std::pair<int, int>{x, y};
        return std::pair<int, int>{-1, -1};
    };
    const auto outline = painted(740, 480);
    check_placed(outline);
    EXPECT_EQ(outline.texts[0].words, shell::plot_size_text(device::plot_line_length, shell::preview.dots_high()));

    std::vector<int> dark_as_plotted;
    // Painting from inside the progress callback shows the preview as it stands between bands. Any
    // pixel that is not pure white counts, since a thin line scaled down may be no more than a
    // light grey.
    win.during_progress = [&] {
        const auto during = painted(740, 480);
        dark_as_plotted.push_back(static_cast<int>(
            std::count_if(during.image.grey.begin(), during.image.grey.end(), [](std::uint8_t g) { return g < 255; })));
    };
    win.choose(shell::id_plot);
    // The callback holds references to locals of this test, and win outlives them, so it is
    // removed as soon as the plot is over.
    win.during_progress = nullptr;
    ASSERT_GE(dark_as_plotted.size(), 2u);
    // Equal neighbours still count as sorted, which allows for bands that add no dots; the next
    // check demands that the count grows overall.
    EXPECT_TRUE(std::is_sorted(dark_as_plotted.begin(), dark_as_plotted.end()));
    EXPECT_LT(dark_as_plotted.front(), dark_as_plotted.back()) << "the preview fills as the bands come";

    const auto plotted = painted(740, 480);
    check_placed(plotted);
    // The outline is drawn from the features and the other image from plotted dots, so one pixel
    // of difference from rounding is accepted.
    EXPECT_NEAR(lowest_left(outline).first, lowest_left(plotted).first, 1);
    EXPECT_NEAR(lowest_left(outline).second, lowest_left(plotted).second, 1);

    const auto larger = painted(1400, 1000);
    check_placed(larger);
    EXPECT_GT(larger.image.w, plotted.image.w + 300) << "the preview grows with the window";
    // The hit test has to follow the placement of the latest paint, here the larger one, and end
    // close to the image: two pixels to its left is already outside.
    EXPECT_TRUE(shell::on_preview(larger.image.x, larger.image.y));
    EXPECT_FALSE(shell::on_preview(larger.image.x - 2, larger.image.y));
    EXPECT_GE(win.repaints, 3);
}

// A window without a screen gets no preview, and everything else the same.
TEST_F(gerber_command_test, a_window_that_is_not_drawn_gets_no_preview_and_the_same_plot)
{
    const std::string plot = "D11*\r\nX100Y100D03*\r\nX5000Y4000D03*\r\nD10*\r\nX100Y4000D02*\r\nX5000Y100D01*\r\n";
    std::string transcript[2], picture[2];
    for (bool painted : {true, false}) {
        // Both runs must start alike. Without the reset the second load would append to the first,
        // and without clearing the preview the run without a screen would still find the picture
        // of the run before.
        reset_state();
        shell::preview.reset(0, 0);
        win.painted = painted;
        p.files.put("a.apl", "D10 C 1 1 0 F\r\nD11 C 11 11 0 F\r\n");
        win.choose(shell::id_aperture, "a.apl");
        load(plot);
        win.choose(shell::id_plot);
        EXPECT_EQ(shell::preview.empty(), !painted);
        // The bool serves as the index: 1 holds the painted run and 0 the other. The text includes
        // the output of the aperture load, so that is compared too.
        transcript[painted] = take_transcript();
        ASSERT_NE(p.files.get("picture.dat"), nullptr);
        picture[painted] = *p.files.get("picture.dat");
    }
    EXPECT_EQ(transcript[0], transcript[1]);
    EXPECT_EQ(picture[0], picture[1]);
}

TEST_F(gerber_command_test, plot_refuses_a_band_set_with_missing_lines)
{
    p.heap.fail_nth(1);  // the flash record fits; the first band-1 line does not
    p.heap.fail_nth(2);
    load("D10*\r\nX10Y10D03*\r\n");
    EXPECT_NE(take_transcript().find("getmem(band1_array[0] failed.\nwrite_control sends 0 to a reg.\n"),
              std::string::npos);
    // The load itself goes through with a band line missing; it is the plot command that refuses,
    // before picture.dat is created.
    win.choose(shell::id_plot);
    EXPECT_EQ(win.messages,
              std::vector<std::string>{"Help: Band memory is incomplete: a band line could not be allocated."});
    EXPECT_EQ(p.files.get("picture.dat"), nullptr);
}

TEST_F(gerber_command_test, every_band_1_line_failing_is_reported_line_by_line)
{
    load("D10*\r\nX10Y10D03*\r\n");  // 100 lines a band
    // The bands are now planned for 100 lines; dropping the load's text leaves only what the
    // direct call to setup_bands prints.
    take_transcript();
    p.card.preset(0x302, 0x11);
    p.heap.fail_all();
    device::setup_bands();
    auto lines = lines_of(take_transcript());
    int failures = 0;
    // The bound of i + 1 keeps the look at the following line inside the list. failures serves as
    // both the count and the expected index, so the messages must run from 0 upwards without a
    // gap, each followed by its own shutdown of the card.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].starts_with("getmem(band1_array[")) {
            EXPECT_EQ(lines[i], "getmem(band1_array[" + std::to_string(failures) + "] failed.");
            EXPECT_EQ(lines[i + 1], "write_control sends 0 to a reg.");
            ++failures;
        }
    EXPECT_EQ(failures, 100);
}

}  // namespace
