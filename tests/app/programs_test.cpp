// What the three programs' command lines have in common, run as a user runs
// them: help that fits one screen and says where the outputs go, the version,
// and both forms of an option's value.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

using output = testing_support::run_result;

// Without a display: help, version and usage errors must not need one.
output run_in(const fs::path& dir, const std::string& program, const std::string& args)
{
    // The program's path is quoted but args is not, so args can hold several words and must bring
    // its own quotes for paths with spaces.
    return testing_support::run_in(dir, std::string(testing_support::without_display) + "'" + program + "' " + args);
}

// The name is what the program must call itself in its messages; the path is the built binary to
// start.
struct program {
    const char* name;
    const char* path;
};

std::vector<program> programs()
{
    std::vector<program> all{{"kavrolex", KAVROLEX_BINARY}, {"kavrolex-import", KAVROLEX_IMPORT}};
#ifdef KAVROLEX_GUI
    // KAVROLEX_GUI is both the switch for this branch and the path of the program, so it has to be
    // defined as a string.
    all.push_back({"kavrolex-gui", KAVROLEX_GUI});
#endif
    return all;
}

class programs_test : public ::testing::Test {
protected:
    // A folder for each test, since the programs write their files where they are started and one
    // test's picture must not be found by the next.
    void SetUp() override { dir = testing_support::fresh_folder("kavrolex-programs-"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(programs_test, help_fits_one_screen_and_says_where_the_outputs_go)
{
    for (const program& p : programs()) {
        SCOPED_TRACE(p.name);
        for (const char* asked : {"--help", "-h"}) {
            const output help = run_in(dir, p.path, asked);
            EXPECT_EQ(help.status, 0);
            EXPECT_EQ(help.err, "");
            // The space after the name matters: without it, kavrolex would also accept a usage
            // line that begins with kavrolex-import.
            EXPECT_TRUE(help.out.starts_with(std::string("usage: ") + p.name + " ")) << help.out;
            EXPECT_NE(help.out.find("\nOutputs: "), std::string::npos) << help.out;
            std::istringstream lines(help.out);
            int count = 0;
            // Counting in the loop's step gives the number of lines, and the newline at the end
            // adds none. A line may hold 79 bytes at most, so that it does not wrap on a screen of
            // 80 columns and 24 rows.
            for (std::string line; std::getline(lines, line); ++count)
                EXPECT_LT(line.size(), 80u) << line;
            EXPECT_LE(count, 24);
        }
    }
}

TEST_F(programs_test, version_in_either_form)
{
    for (const program& p : programs()) {
        SCOPED_TRACE(p.name);
        for (const char* asked : {"--version", "-V"}) {
            const output version = run_in(dir, p.path, asked);
            EXPECT_EQ(version.status, 0);
            EXPECT_EQ(version.out, std::string(p.name) + " " KAVROLEX_VERSION "\n");
            EXPECT_EQ(version.err, "");
        }
    }
}

TEST_F(programs_test, a_usage_error_names_the_argument_and_exits_2)
{
    for (const program& p : programs()) {
        SCOPED_TRACE(p.name);
        // The value is left out of the message: --frobnicate=1 is reported as --frobnicate.
        const output bad = run_in(dir, p.path, "--frobnicate=1");
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_TRUE(bad.err.starts_with(std::string(p.name) + ": unknown argument --frobnicate\n")) << bad.err;
        EXPECT_NE(bad.err.find("Try '" + std::string(p.name) + " --help'"), std::string::npos) << bad.err;
    }
}

#ifdef KAVROLEX_GUI
TEST_F(programs_test, the_window_without_a_display_says_so)
{
    const output none = run_in(dir, KAVROLEX_GUI, "");
    // Status 1 sets this failure apart from a usage error, which gives 2.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(none.err.starts_with("kavrolex-gui: no display:")) << none.err;
}
#endif

TEST_F(programs_test, a_value_after_an_equals_sign_is_the_same_as_the_next_argument)
{
    const std::string example = KAVROLEX_SOURCE "/examples/";
    const output spaced =
        run_in(dir, KAVROLEX_BINARY, "--aperture '" + example + "demo.apl' --gerber '" + example + "demo.top' --plot");
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    const std::string picture = slurp(dir / "picture.dat");
    // Removed so that the second run has to write its own picture. Otherwise the comparison below
    // could read the first one again.
    fs::remove(dir / "picture.dat");
    // The quotes go around the whole argument here, as option and path are now one word.
    const output joined =
        run_in(dir, KAVROLEX_BINARY, "'--aperture=" + example + "demo.apl' '--gerber=" + example + "demo.top' --plot");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, spaced.out);
    EXPECT_EQ(joined.err, spaced.err);
    EXPECT_EQ(slurp(dir / "picture.dat"), picture);
    // Two empty pictures would be equal as well, so the size shows that something was plotted.
    EXPECT_GT(picture.size(), 1000u);
}

TEST_F(programs_test, the_importers_output_name_in_each_spelling)
{
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the importer starts. It holds a draw one inch long: with four decimals, X10000 is
    // 1.0000 inch.
    std::ofstream(dir / "board.gbr") << "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n";
    // The last form puts the option after the operand, which must work too.
    for (const char* args : {"-o a board.gbr", "-ob board.gbr", "--output=c board.gbr", "board.gbr --output d"})
        EXPECT_EQ(run_in(dir, KAVROLEX_IMPORT, args).status, 0) << args;
    const std::string list = slurp(dir / "board.apl"), plot = slurp(dir / "board.top");
    // Without an output name the files are named after the input, so a board.apl with content
    // would mean that one of the four spellings was ignored.
    EXPECT_EQ(list, "") << "an output name was not taken";
    for (const char* base : {"a", "b", "c", "d"}) {
        EXPECT_EQ(slurp(dir / (std::string(base) + ".apl")), slurp(dir / "a.apl")) << base;
        EXPECT_EQ(slurp(dir / (std::string(base) + ".top")), slurp(dir / "a.top")) << base;
    }
    // Equal files could still all be empty, so the content is checked once. The aperture of 0.010
    // inch comes out as 10 mils in both directions.
    EXPECT_NE(slurp(dir / "a.apl").find("D10 C 10 10 0"), std::string::npos) << slurp(dir / "a.apl");
    EXPECT_NE(slurp(dir / "a.top").find("D01"), std::string::npos) << slurp(dir / "a.top");
}

}  // namespace
