/*
 * Checks the main window from its fixed layout to a whole program run. The fixture tests send menu
 * commands and clicks to a window on a test platform, then look at the global options, the status
 * lines, the messages and the console transcript. The last two tests run the program from start-up
 * to stop on a headless window that plays a prepared list of events. Several tests set a loaded
 * flag by hand to get past a check without reading a file.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "device/init.h"
#include "platform/headless_window.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/program.h"
#include "support/shell_fixture.h"

namespace {

using platform::command_result;
using platform::control_kind;
using testing_support::lines_of;
using testing_support::shell_test;

TEST_F(shell_test, window_has_its_title_menu_and_controls_in_tab_order)
{
    const platform::window_layout& layout = *win.layout;
    EXPECT_EQ(layout.title, "Kavrolex");
    EXPECT_EQ(layout.menu_resource, 100);
    ASSERT_EQ(layout.menus.size(), 3u);
    EXPECT_EQ(layout.menus[0].title, "&File");
    EXPECT_EQ(layout.menus[1].title, "&Options");
    EXPECT_EQ(layout.menus[2].title, "&Help");

    std::ostringstream menus;
    // Each item is written as its id, its grayed mark and its text on one line. A separator has id
    // 0 and no text, so it appears as a zero and a space.
    for (const auto& menu : layout.menus)
        for (const auto& item : menu.items)
            menus << item.id << (item.grayed ? " grayed " : " ") << item.text << '\n';
    EXPECT_EQ(menus.str(),
              "102 &Aperture...\n103 &Gerber...\n104 &Import RS-274X...\n0 \n105 &Plot\n0 \n24340 E&xit\n"
              "155 &Negative\n156 &Mirror\n152 &Fenestrate\n157 &Scale\n"
              "141 grayed &Index               Shift+F1\n142 grayed &Topic Search    Ctrl+F1\n"
              "143 grayed &Glossary\n144 grayed Using &Help\n0 \n145 &About Kavrolex...\n");

    std::ostringstream controls;
    // The controls are written in the order the layout holds them, so moving one in that order
    // fails the test even when its position on the window is unchanged.
    for (const auto& c : layout.controls)
        controls << c.id << (c.kind == control_kind::check_box ? " box " : " line ") << '"' << c.text << "\" " << c.x
                 << ' ' << c.y << ' ' << c.w << ' ' << c.h << '\n';
    EXPECT_EQ(controls.str(),
              "201 box \"Negative\" 100 12 150 26\n"
              "202 box \"Mirror\" 100 50 150 26\n"
              "203 box \"Scale\" 100 75 150 26\n"
              "310 line \"no Apertures\" 20 120 250 25\n"
              "193 line \" \" 450 100 250 25\n"
              "170 line \"No Gerber Lines Read\" 20 150 250 26\n"
              "171 line \"Plot Size X\" 20 180 350 26\n"
              "172 line \"Plot Size Y\" 20 210 350 26\n"
              "173 line \"Flashes\" 20 240 250 26\n"
              "174 line \"Points\" 20 270 350 26\n"
              "175 line \"Vertical Lines\" 20 300 250 26\n"
              "176 line \"Horizontal Lines\" 20 330 250 26\n"
              "177 line \"Diagonal Lines\" 20 360 350 26\n"
              "178 line \"Plot Revolutions\" 20 390 250 26\n"
              "179 line \"Rasterizing Band\" 20 420 250 26\n");
}

TEST_F(shell_test, check_boxes_set_the_plot_options)
{
    // Scale takes three values: 0 until the box is first clicked, then 2 when it is ticked and 1
    // when it is cleared. Clearing the box therefore does not bring back the starting value.
    EXPECT_EQ(shell::plot_options.scale, 0);
    win.click(shell::id_scale);
    EXPECT_EQ(shell::plot_options.scale, 2);
    win.click(shell::id_scale);
    EXPECT_EQ(shell::plot_options.scale, 1);

    win.click(shell::id_negative);
    EXPECT_TRUE(shell::plot_options.negative);
    win.click(shell::id_mirror);
    EXPECT_TRUE(shell::plot_options.mirror);
    // Clearing one box must leave the other as it was.
    win.click(shell::id_negative);
    EXPECT_FALSE(shell::plot_options.negative);
    EXPECT_TRUE(shell::plot_options.mirror);
    EXPECT_TRUE(win.status_log.empty());
    EXPECT_EQ(take_transcript(), "");
}

TEST_F(shell_test, options_and_help_items_change_nothing)
{
    // These are the Options and Help items, with 9999 as an id found in no menu. The Options items
    // share their names with check boxes but have ids of their own, and choosing them must not
    // touch the options the boxes set.
    for (int id : {155, 156, 152, 157, 141, 142, 143, 144, 145, 9999})
        EXPECT_EQ(window.command(id), command_result::done);
    EXPECT_EQ(shell::plot_options.negative, false);
    EXPECT_EQ(shell::plot_options.mirror, false);
    EXPECT_EQ(shell::plot_options.scale, 0);
    EXPECT_TRUE(win.status_log.empty());
    EXPECT_TRUE(win.messages.empty());
    EXPECT_EQ(take_transcript(), "");
    EXPECT_TRUE(p.card.log().empty());
}

TEST_F(shell_test, status_lines_show_their_own_widths)
{
    const std::string forty = "0123456789012345678901234567890123456789";
    // The size line holds 39 characters, so the last of the forty is cut off.
    shell::set_status_line(shell::id_size_x, forty);
    EXPECT_EQ(win.texts[171], forty.substr(0, 39));
    // The band line shows a short text as it is, without padding.
    shell::set_status_line(shell::id_band, "short");
    EXPECT_EQ(win.texts[179], "short");
    // The aperture line is filled with spaces to 41 characters: 25 of text and 16 spaces.
    shell::set_status_line(shell::id_apertures_line, "1234567890123456789012345");
    EXPECT_EQ(win.texts[310], "1234567890123456789012345" + std::string(16, ' '));
}

// Plot asks for apertures before Gerber data, so with neither loaded only the first is named. A
// refusal is a message and not a file failure, hence the result done.
TEST_F(shell_test, plot_says_what_is_missing)
{
    EXPECT_EQ(window.command(shell::id_plot), command_result::done);
    EXPECT_EQ(win.messages, std::vector<std::string>{"Help: You must load Apertures first!"});
    EXPECT_EQ(window.command(shell::id_gerber), command_result::done);
    EXPECT_EQ(win.messages.back(), "Help: You must load Apertures first!");
    EXPECT_TRUE(win.dialog_patterns.empty()) << "no file dialog before an aperture list";

    // Setting the flag alone takes the plot command past its first check, to the one for Gerber
    // data.
    shell::apertures_loaded = true;
    window.command(shell::id_plot);
    EXPECT_EQ(win.messages.back(), "Help: You must load Gerber data first!");
    EXPECT_EQ(take_transcript(), "");
}

TEST_F(shell_test, cancel_in_a_file_dialog_changes_nothing)
{
    EXPECT_EQ(win.choose(shell::id_aperture), command_result::done);
    EXPECT_EQ(win.dialog_patterns, std::vector<std::string>{"Open aperture list: *.apl"});
    EXPECT_FALSE(shell::apertures_loaded);
    // The Gerber command refuses before opening its dialog while no apertures are loaded, so the
    // flag is needed to reach the dialog at all.
    shell::apertures_loaded = true;
    EXPECT_EQ(win.choose(shell::id_gerber), command_result::done);
    EXPECT_EQ(win.dialog_patterns.back(), "Open Gerber file: *.top");
    EXPECT_FALSE(shell::gerber_loaded);
    EXPECT_TRUE(win.status_log.empty());
    EXPECT_TRUE(win.messages.empty());
    EXPECT_EQ(take_transcript(), "");
}

TEST_F(shell_test, a_file_that_cannot_be_opened_is_reported_and_changes_nothing)
{
    EXPECT_EQ(win.choose(shell::id_aperture, "gone.apl"), command_result::file_failed);
    EXPECT_EQ(win.messages, std::vector<std::string>{"Kavrolex: gone.apl: error 2: No such file or directory"});
    // The line is written before the file is opened, so it appears even when the opening fails.
    // The loaded flag and the status lines are not reached.
    EXPECT_EQ(take_transcript(), "opening aperture file\n");
    EXPECT_FALSE(shell::apertures_loaded);
    EXPECT_TRUE(win.status_log.empty());
}

// The whole program on the headless window, as `kavrolex </dev/null` runs it.
TEST(headless_program, runs_start_up_the_events_and_the_stop)
{
    // There is no fixture here, so the test makes its own platform before the window and releases
    // the program's global state itself at the end.
    testing_support::test_platform p;
    std::ostringstream events;
    platform::headless_window window({{platform::headless_action::kind::click, shell::id_scale, {}},
                                      {platform::headless_action::kind::menu, shell::id_plot, {}},
                                      {platform::headless_action::kind::menu, shell::id_plot, {}}},
                                     events);
    shell::run_program(window);
    auto lines = lines_of(p.console.text());
    // Thirteen lines come from start-up and four from stopping the plotter. The click and the two
    // refused plots add none, since a refusal goes to the window and not to the console.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "Init proc");
    EXPECT_EQ(lines[12], "Waiting for motor to speed up.");
    EXPECT_EQ(lines[13], "write_control sends 0 to a reg.");
    EXPECT_EQ(lines[16], "write_control sends 17 to dma reg.");
    EXPECT_EQ(events.str(),
              "message Help: You must load Apertures first!\nmessage Help: You must load Apertures first!\n");
    EXPECT_TRUE(window.message_shown());
    EXPECT_FALSE(window.file_failed());
    // The click was delivered before the plots: one click takes scale from 0 to 2.
    EXPECT_EQ(shell::plot_options.scale, 2);
    device::release_program_state();
}

TEST(headless_program, a_file_failure_stops_the_event_list_and_still_stops_the_plotter)
{
    testing_support::test_platform p;
    std::ostringstream events;
    // The name is given without an extension, and the message below shows that .apl was added to
    // it.
    platform::headless_window window({{platform::headless_action::kind::menu, shell::id_aperture, "nope"},
                                      {platform::headless_action::kind::menu, shell::id_plot, {}}},
                                     events);
    shell::run_program(window);
    // A single message proves that the second event was not played, because a plot without
    // apertures would have added its own refusal.
    EXPECT_EQ(events.str(), "message Kavrolex: nope.apl: error 2: No such file or directory\n");
    EXPECT_TRUE(window.file_failed());
    auto lines = lines_of(p.console.text());
    EXPECT_EQ(lines[13], "opening aperture file");
    EXPECT_EQ(lines[14], "write_control sends 0 to a reg.");
    device::release_program_state();
}

}  // namespace
