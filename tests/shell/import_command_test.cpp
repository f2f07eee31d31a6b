// The import: a new job from an RS-274X file, loaded through the Aperture
// and Gerber commands; the classic loads still add up after it.
#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "device/bands.h"
#include "device/card.h"
#include "gerber/plot_lists.h"
#include "shell/options.h"
#include "support/shell_fixture.h"

namespace {

using platform::command_result;
using testing_support::lines_of;
using testing_support::shell_test;

// One 10-mil pad and one draw of a 20 x 10 mil rectangle, in inches with four decimals.
constexpr const char* small_board =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0110*%\n%ADD11R,0.0200X0.0100*%\n"
    "D10*\nX10000Y10000D03*\nD11*\nX12000Y10000D02*\nX15000Y12000D01*\nM02*\n";

// Gives each test an RS-274X board and a classic aperture list and plot file. D10 and D11 are
// defined only by the board, D12 and D13 only by the classic list, so a slot of the aperture table
// tells which job filled it.
class import_command_test : public shell_test {
protected:
    void SetUp() override
    {
        shell_test::SetUp();
        p.files.put("board.gbr", small_board);
        p.files.put("old.apl", "D12 R 4 2 0 F\r\nD13 C 7 7 0 F\r\n");
        p.files.put("old.top", "%FSLAX23Y23*%\r\nD12*\r\nX5000Y6000D03*\r\nD13*\r\nX100Y100D02*\r\nX900Y100D01*\r\n");
    }
    void load_old_job()
    {
        win.choose(shell::id_aperture, "old.apl");
        win.choose(shell::id_gerber, "old.top");
        // What the old load wrote is dropped here, so that the transcript, status lines and card
        // log checked later hold only what the import adds.
        take_transcript();
        win.status_log.clear();
        p.card.clear_log();
    }
};

TEST_F(import_command_test, an_import_gives_back_the_earlier_job_and_loads_its_own)
{
    load_old_job();
    ASSERT_NE(apertures::aperture_table[12], nullptr);
    shell::plot_options.mirror = false;

    EXPECT_EQ(win.choose(shell::id_import, "board.gbr"), command_result::done);
    EXPECT_EQ(win.dialog_patterns.back(), "Import RS-274X file: *.gbr");
    EXPECT_EQ(apertures::aperture_table[12], nullptr) << "the earlier list is given back";
    EXPECT_EQ(apertures::aperture_table[13], nullptr);
    ASSERT_NE(apertures::aperture_table[10], nullptr);
    // 0.0110 inch becomes 11 mils, the unit of the aperture table.
    EXPECT_EQ(apertures::aperture_table[10]->size1, 11);
    // With four decimals X10000 is 1.0000 inch, so 1000 mils. The draw's last figure is the 20-mil
    // side of the D11 rectangle.
    EXPECT_EQ(plot_lists(), "F 1000 1000 D10\nD 1200 1000 1500 1200 20\n") << "nothing of the earlier plot";
    EXPECT_EQ(gerber::plot_counters.flashes, 1);
    EXPECT_EQ(gerber::plot_counters.diagonal_draws, 1);
    // The draw ends at x 1500 and half of its 20 mils is added, which gives 1510.
    EXPECT_EQ(gerber::plot_extents.x_max, 1510) << "the extents of this board alone";
    // The left edge is the flash at 1000 less the whole half of 11, so 995. The line length is the
    // width of 515 plus a fixed 500, so 1015.
    EXPECT_EQ(device::plot_line_length, 1510 - 995 + 500);
    EXPECT_TRUE(shell::apertures_loaded);
    EXPECT_TRUE(shell::gerber_loaded);
    EXPECT_EQ(win.texts[310], "2 Apertures read in." + std::string(21, ' '));
    // The count is not that of the file, which has ten lines.
    EXPECT_EQ(win.texts[170], "7 Gerber Lines read in.");
    EXPECT_EQ(win.status_bar.back(), "Imported board.gbr: 2 apertures, 1 flashes, 1 draws, 0 fill draws");

    const std::vector<std::string> lines = lines_of(take_transcript());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Imported board.gbr: 2 apertures, 1 flashes, 1 draws, 0 fill draws");
    EXPECT_EQ(lines[1], "opening aperture file") << "the summary comes before the loads";
    EXPECT_EQ(lines.back(), "Draw   1200   1000   1500   1200   20");
    // The log was emptied after the old load, so any entry found here was made by the import.
    for (const platform::port_access& access : p.card.log())
        EXPECT_NE(access.port, device::a_register) << "no control word: the card is not started again";

    // The classic loads add to the imported job as to any other.
    win.choose(shell::id_aperture, "old.apl");
    EXPECT_NE(apertures::aperture_table[12], nullptr);
    EXPECT_EQ(apertures::aperture_table[10]->size1, 11);
    win.choose(shell::id_gerber, "old.top");
    EXPECT_EQ(gerber::plot_counters.flashes, 2);
    // The old file has three decimals, so X5000 is 5000 mils, where the board's X10000 is 1000.
    // The added flash follows the board's flash, and all draws come after the flashes.
    EXPECT_EQ(plot_lists(), "F 1000 1000 D10\nF 5000 6000 D12\nD 1200 1000 1500 1200 20\nD 100 100 900 100 7\n");
}

// One file cannot be opened and the other opens but does not parse. In both cases the plot lists,
// the D12 aperture and the loaded flag must outlast the failure, and nothing may reach the
// transcript or the status lines.
TEST_F(import_command_test, a_file_it_cannot_import_is_reported_and_the_earlier_job_stays)
{
    load_old_job();
    const std::string before = plot_lists();
    struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"gone.gbr", "Kavrolex: gone.gbr: error 2: No such file or directory"},
        {"bad.gbr", "Kavrolex: bad.gbr:3: unknown operation D7"},
    };
    p.files.put("bad.gbr", "%FSLAX24Y24*%\n%MOIN*%\nX0Y0D07*\nM02*\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(win.choose(shell::id_import, c.file), command_result::file_failed);
        EXPECT_EQ(win.messages.back(), c.message);
        EXPECT_EQ(plot_lists(), before);
        EXPECT_NE(apertures::aperture_table[12], nullptr);
        EXPECT_TRUE(shell::gerber_loaded);
        EXPECT_EQ(take_transcript(), "");
        EXPECT_TRUE(win.status_log.empty());
    }
}

TEST_F(import_command_test, cancel_in_its_dialog_changes_nothing)
{
    load_old_job();
    // Without a file name the dialog is answered as cancelled, which counts as done and not as a
    // failed file.
    EXPECT_EQ(win.choose(shell::id_import), command_result::done);
    EXPECT_NE(apertures::aperture_table[12], nullptr);
    EXPECT_EQ(take_transcript(), "");
    EXPECT_TRUE(win.messages.empty());
}

}  // namespace
