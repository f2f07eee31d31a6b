// The headless front end as a user runs it: a child process with files on disk.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/disk_folder.h"
#include "support/tiff_reader.h"
#include "support/transcripts.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

using testing_support::run_result;

// Gives each test a new folder and runs the program inside it, so relative names such as
// picture.dat and missing.apl refer to that folder.
class front_end : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testing_support::fresh_folder("kavrolex-cli-");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs kavrolex in `dir` with `args`, stdin from `input`.
    run_result run(const std::string& args, const std::string& input = "")
    {
        // The unnamed stream closes at the end of this statement, so the input is complete on disk
        // before the child starts.
        std::ofstream(dir / "stdin.txt") << input;
        // args is pasted in as it stands and may hold several arguments, so a path that may
        // contain spaces has to bring its own quotes, as example() does.
        return testing_support::run_in(dir, "'" KAVROLEX_BINARY "' " + args, "stdin.txt");
    }

    static std::string example(const char* name) { return std::string("'" KAVROLEX_SOURCE "/examples/") + name + "'"; }

    fs::path dir;
};

using testing_support::start_up_lines;
using testing_support::stop_lines;

TEST_F(front_end, with_no_events_starts_up_and_stops)
{
    run_result r = run("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(start_up_lines) + stop_lines);
    EXPECT_EQ(r.err, "");
}

TEST_F(front_end, refusals_and_usage_errors_set_the_exit_status)
{
    // A refused plot happens in a running program: start-up and stop lines still appear and the
    // status is 1. A bad command line gives status 2 and never starts up.
    run_result plot = run("--plot");
    EXPECT_EQ(plot.status, 1);
    EXPECT_EQ(plot.err, "message Help: You must load Apertures first!\n");
    EXPECT_EQ(plot.out, std::string(start_up_lines) + stop_lines);

    run_result bad = run("--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "") << "a usage error comes before start-up";
    EXPECT_NE(bad.err.find("unknown argument --frobnicate"), std::string::npos);

    // An option without its value and a port file that does not exist both count as usage errors.
    EXPECT_EQ(run("--aperture").status, 2);
    EXPECT_EQ(run("--ports /no/such/port").status, 2);
    EXPECT_EQ(run("--help").status, 0);
}

TEST_F(front_end, the_aperture_command_shows_its_count_padded)
{
    run_result r = run("--aperture " + example("demo.apl"));
    EXPECT_EQ(r.status, 0);
    // The text "11 Apertures read in." is 21 characters long and is padded to 41, hence 20 spaces
    // before the line end.
    EXPECT_EQ(r.err, "status 310: 11 Apertures read in." + std::string(41 - 21, ' ') + "\n");
    EXPECT_NE(r.out.find("opening aperture file\n"), std::string::npos);
}

TEST_F(front_end, a_missing_file_is_reported_and_the_rest_dropped)
{
    run_result r = run("--aperture missing --plot");
    EXPECT_EQ(r.status, 1);
    // The name had no extension and .apl was added. Had --plot still run, its refusal for want of
    // apertures would follow in this stream.
    EXPECT_EQ(r.err, "message Kavrolex: missing.apl: error 2: No such file or directory\n");
    EXPECT_EQ(r.out, std::string(start_up_lines) + "opening aperture file\n" + stop_lines);
}

TEST_F(front_end, the_example_job_writes_every_picture)
{
    // Arguments act in order, so the loads and the picture names come before --plot. picture.dat
    // is written without being asked for.
    run_result r = run("--aperture " + example("demo.apl") + " --gerber " + example("demo.top") +
                       " --png picture.png --tiff picture.tif --plot");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" plot is done.\n"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with(std::string(stop_lines) + stop_lines)) << "the plot's shut-down, then the exit's";
    std::string picture = slurp(dir / "picture.dat");
    EXPECT_TRUE(picture.starts_with("3360    2975\r\n"));
    EXPECT_TRUE(fs::exists(dir / "picture.png"));
    // Its header, finished last, was written back over the first bytes.
    const testing_support::tiff_contents tiff = testing_support::read_tiff(slurp(dir / "picture.tif"));
    ASSERT_TRUE(tiff.opened);
    EXPECT_EQ(tiff.width, 3360u);
    EXPECT_EQ(tiff.rows.size(), tiff.height);
    // Sizes alone would also fit a blank picture, so one row must hold at least one set dot.
    EXPECT_GT(std::count(tiff.rows[1500].begin(), tiff.rows[1500].end(), '1'), 0);
    // Outputs are written under temporary names first, and none of those may remain after a good
    // run.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Two small RS-274X boards: a pad and a draw in inches, a wider draw in millimetres.
constexpr const char* small_board =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\n%ADD11R,0.0200X0.0100*%\n"
    "D10*\nX10000Y10000D03*\nD11*\nX12000Y10000D02*\nX15000Y12000D01*\nM02*\n";
// With four decimals in millimetres, X100000 is 10 mm, so this is a 0.5 mm wide line from 10 to 20
// mm at a height of 5 mm. In small_board the unit is inches and X10000 is 1 inch.
constexpr const char* other_board =
    "%FSLAX34Y34*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX100000Y50000D02*\nX200000Y50000D01*\nM02*\n";

class import_front_end : public front_end {
protected:
    void SetUp() override
    {
        // The base makes the folder, so it must run before the boards are written into it.
        front_end::SetUp();
        std::ofstream(dir / "small.gbr") << small_board;
        std::ofstream(dir / "other.gbr") << other_board;
    }
    // The picture of a run, moved aside under `name`.
    std::string picture_of(const std::string& args, const std::string& name)
    {
        run_result r = run(args);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
        // Moving the picture away means a later run cannot pass on a leftover. The rename throws
        // if the run wrote none.
        fs::rename(dir / "picture.dat", dir / name);
        return slurp(dir / name);
    }
};

TEST_F(import_front_end, an_import_runs_the_job_as_the_converted_pair_would)
{
    // The importer writes pair.apl and pair.top from the base name given with -o.
    ASSERT_EQ(std::system(("cd '" + dir.string() + "' && '" KAVROLEX_IMPORT "' -o pair small.gbr 2>/dev/null").c_str()), 0);
    run_result pair = run("--aperture pair.apl --gerber pair.top --plot");
    ASSERT_EQ(pair.status, 0) << pair.err;
    const std::string pair_picture = slurp(dir / "picture.dat");
    // Removed so that the picture read after the import can only be the import's own.
    fs::remove(dir / "picture.dat");

    run_result imported = run("--import small.gbr --png board.png --plot");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(slurp(dir / "picture.dat"), pair_picture);
    EXPECT_TRUE(fs::exists(dir / "board.png"));
    const std::string start_up = testing_support::start_up_lines;
    // The comparison below cuts the start-up lines off by length, which is right only if the
    // output begins with them.
    ASSERT_TRUE(pair.out.starts_with(start_up));
    // The two %ADD lines make 2 apertures, the D03 is the flash and the D01 the draw; the D02 only
    // moves and is not counted. The --png given to this run alone adds no line.
    EXPECT_EQ(imported.out, start_up + "Imported small.gbr: 2 apertures, 1 flashes, 1 draws, 0 fill draws\n" +
                                pair.out.substr(start_up.size()))
        << "the summary, then the very transcript of loading the pair";
    EXPECT_EQ(imported.err, "import small.gbr: 2 apertures, 1 flashes, 1 draws, 0 fill draws\n" + pair.err)
        << "the summary on the event stream too, then the very events of loading the pair";
}

TEST_F(import_front_end, a_second_import_starts_a_new_job)
{
    const std::string other = picture_of("--import other.gbr --plot", "other.dat");
    const std::string small = picture_of("--import small.gbr --plot", "small.dat");
    // If the two boards plotted alike, the comparisons below would prove nothing.
    ASSERT_NE(other, small);
    // Marks or apertures kept from the first import would show in the second picture. The next
    // line checks the same after a plot has been made in between.
    EXPECT_EQ(picture_of("--import other.gbr --import small.gbr --plot", "both.dat"), small);
    EXPECT_EQ(picture_of("--import small.gbr --plot --import other.gbr --plot", "again.dat"), other);
}

#ifdef KAVROLEX_GUI
// The window opens files named on its command line as if they were dropped.
TEST_F(import_front_end, the_window_opens_the_files_it_is_given_by_their_content)
{
    // The extension is that of a classic plot file but the content is RS-274X, so going by the
    // name would pick the wrong reader.
    std::ofstream(dir / "modern.top") << small_board;
    const std::string headless = picture_of("--import small.gbr --plot", "headless.dat");
    // The offscreen platform lets Qt run without a display. The call returns only when the window
    // has closed, so --plot must also end the program.
    const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen '" KAVROLEX_GUI
                                "' modern.top --plot >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(slurp(dir / "picture.dat"), headless);

    // This run also overwrites and moves away the window's first picture, so the last comparison
    // reads a new one.
    const std::string classic = picture_of("--aperture " + example("demo.apl") + " --gerber " + example("demo.top") +
                                               " --plot",
                                           "classic.dat");
    const std::string both = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen '" KAVROLEX_GUI "' " +
                             example("demo.apl") + " " + example("demo.top") + " --plot >/dev/null 2>&1";
    ASSERT_EQ(std::system(both.c_str()), 0);
    EXPECT_EQ(slurp(dir / "picture.dat"), classic);
}
#endif

// A board saved under the plotter's extension, as operators do: its default
// outputs would be the board itself.
TEST_F(import_front_end, the_importer_will_not_write_over_its_input)
{
    std::ofstream(dir / "board.top") << small_board;
    // Without -o the base name is taken from the input, so both forms lead to board.top.
    for (const char* args : {"board.top", "-o board board.top"}) {
        SCOPED_TRACE(args);
        const std::string command = "cd '" + dir.string() + "' && '" KAVROLEX_IMPORT "' " + args + " 2>stderr.txt";
        // std::system returns a wait status, not the exit code, so the code has to be extracted
        // from it.
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
        EXPECT_EQ(slurp(dir / "stderr.txt"),
                  "kavrolex-import: board.top: the output would replace the input board.top; nothing written\n");
        EXPECT_EQ(slurp(dir / "board.top"), small_board);
        // The aperture list would not have touched the input, but it is held back too, so no half
        // pair appears.
        EXPECT_FALSE(fs::exists(dir / "board.apl"));
    }
}

TEST_F(import_front_end, an_import_with_the_classic_loads_is_a_usage_error)
{
    // The import comes first in two cases and last in one, so the order does not matter. a.apl and
    // b.top do not exist, yet the status is 2 and not the 1 of a missing file: the arguments are
    // judged before a file is opened.
    for (const char* args : {"--import small.gbr --aperture a.apl", "--gerber b.top --import small.gbr",
                             "--import small.gbr --aperture a.apl --gerber b.top --plot"}) {
        SCOPED_TRACE(args);
        run_result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "") << "refused before start-up";
        EXPECT_NE(r.err.find("--import cannot be given with --aperture or --gerber"), std::string::npos);
    }
}

}  // namespace
