// A file given without a command is read by what it holds, not by its name.
#include <gtest/gtest.h>

#include "shell/open_file.h"
#include "shell/options.h"
#include "support/shell_fixture.h"

namespace {

using shell::file_kind;
using testing_support::shell_test;

TEST(kind_of_file, is_told_by_the_content)
{
    // An aperture list starts with a D code followed by a shape, whatever the case or the spacing.
    // A format line alone does not make a file RS-274X, since the classic dialect has one too; in
    // these cases a units, aperture or macro command decides it. An empty file counts as a plot
    // file.
    const struct {
        const char* head;
        file_kind kind;
    } cases[] = {
        {"D10 C 50 50 0 F\r\nD11 CIRCLE 80 80 30 F\r\n", file_kind::aperture_list},
        {"  d12\tO 100 60 0 F\r\n", file_kind::aperture_list},
        {"%FSLAX23Y23*%\r\nD11*\r\nX1000Y1000D03*\r\n", file_kind::plot_file},  // the classic dialect's own format line
        {"D10*\r\nX100Y100D03*\r\n", file_kind::plot_file},
        {"D10 50 50\r\n", file_kind::plot_file},  // no shape letter
        {"X100Y100D02*\r\n", file_kind::plot_file},
        {"", file_kind::plot_file},
        {"%FSLAX24Y24*%\n%MOIN*%\nD10*\n", file_kind::rs274x},
        {"G04 made by hand*\n%FSLAX46Y46*%\n%ADD10C,0.1*%\n", file_kind::rs274x},
        {"%FSLAX24Y24*%\n%AMTHERMAL*7,0,0,0.1,0.08,0.02,0*%\n", file_kind::rs274x},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::kind_of_file(c.head), c.kind) << c.head;
}

// Every name here carries a misleading extension except the missing one, so a choice made by
// extension would run the wrong command.
TEST_F(shell_test, an_opened_file_runs_the_command_its_content_calls_for)
{
    p.files.put("list.top", "D10 C 5 5 0 F\r\n");  // an aperture list under the plot file's extension
    p.files.put("plot.apl", "%FSLAX23Y23*%\r\nD10*\r\nX100Y100D03*\r\n");
    p.files.put("board.apl", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0110*%\nD10*\nX10000Y10000D03*\nM02*\n");

    // The plot file is opened before the list on purpose: it is refused first, and the same file
    // is accepted once apertures are loaded.
    EXPECT_EQ(window.open_file("plot.apl"), platform::command_result::done);
    EXPECT_EQ(win.messages.back(), "Help: You must load Apertures first!") << "the Gerber command's own refusal";
    EXPECT_EQ(window.open_file("list.top"), platform::command_result::done);
    EXPECT_EQ(win.texts[310], "1 Apertures read in." + std::string(21, ' '));
    EXPECT_EQ(window.open_file("plot.apl"), platform::command_result::done);
    EXPECT_EQ(win.texts[170], "3 Gerber Lines read in.");
    EXPECT_EQ(window.open_file("board.apl"), platform::command_result::done);
    // The earlier flash at 100,100 is gone, and X10000 with four decimals is 1000 mils.
    EXPECT_EQ(plot_lists(), "F 1000 1000 D10\n") << "imported as a new job";
    // The name is already known, so no command may ask for it in a dialog.
    EXPECT_TRUE(win.dialog_patterns.empty());

    // A file that is missing has no content to judge, so the failure itself is reported, with the
    // name as it was given.
    EXPECT_EQ(window.open_file("gone.gbr"), platform::command_result::file_failed);
    EXPECT_EQ(win.messages.back(), "Kavrolex: gone.gbr: error 2: No such file or directory");
}

}  // namespace
