// The real boards: each imported, plotted, and compared dot for dot with a
// general Gerber viewer's render of the original at the same resolution.
// Runs where gerbv is installed.
#include <png.h>
#include <sys/wait.h>

#include <iterator>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/importer_fault_cases.h"

#include "support/disk_folder.h"

namespace {

namespace fs = std::filesystem;

// Set dots of a PNG, and their bounding box.
struct picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> set;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// `dark_is_set`: our plots are black on white, the viewer's light on black.
picture load(const fs::path& path, bool dark_is_set)
{
    picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr))
        return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.set.resize(grey.size());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x);
            const bool set = dark_is_set ? grey[i] < 128 : grey[i] >= 40;
            p.set[i] = set;
            if (set) {
                p.x0 = std::min(p.x0, x), p.x1 = std::max(p.x1, x);
                p.y0 = std::min(p.y0, y), p.y1 = std::max(p.y1, y);
            }
        }
    return p;
}

// Of each picture's set dots, the share the other picture sets too; the
// lower of the two. The pictures are framed on their set dots, and the frame
// may differ by a dot or two where the two round the board's edges apart.
double agreement(const picture& a, const picture& b)
{
    const int w = std::max(a.x1 - a.x0, b.x1 - b.x0) + 3, h = std::max(a.y1 - a.y0, b.y1 - b.y0) + 3;
    auto at = [](const picture& p, int x, int y) {
        return x >= 0 && y >= 0 && x < p.width && y < p.height &&
               p.set[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)];
    };
    double best = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            long both = 0, in_a = 0, in_b = 0;
            for (int y = -2; y < h; ++y)
                for (int x = -2; x < w; ++x) {
                    const bool sa = at(a, a.x0 + x + dx, a.y0 + y + dy), sb = at(b, b.x0 + x, b.y0 + y);
                    both += sa && sb;
                    in_a += sa;
                    in_b += sb;
                }
            if (in_a && in_b)
                best = std::max(best, std::min(static_cast<double>(both) / static_cast<double>(in_a),
                                               static_cast<double>(both) / static_cast<double>(in_b)));
        }
    return best;
}

int run(const std::string& command) { return std::system(command.c_str()); }

bool have_viewer() { return run("command -v gerbv >/dev/null 2>&1") == 0; }

// `original` imported, plotted and compared with the viewer's render of it,
// in `dir`; the share of set dots that agree.
double imported_against_viewer(const fs::path& original, const fs::path& dir)
{
    fs::create_directories(dir);
    EXPECT_EQ(run("'" KAVROLEX_IMPORT "' -o '" + (dir / "board").string() + "' '" + original.string() + "' 2>'" +
                  (dir / "import.txt").string() + "'"),
              0);
    EXPECT_EQ(run("cd '" + dir.string() + "' && '" KAVROLEX_BINARY
                  "' --aperture board.apl --gerber board.top --png ours.png --plot </dev/null >transcript.txt "
                  "2>events.txt"),
              0);
    EXPECT_EQ(run("gerbv -x png --dpi=1000 --border=0 -o '" + (dir / "viewer.png").string() + "' '" +
                  original.string() + "' >/dev/null 2>&1"),
              0);
    return agreement(load(dir / "ours.png", true), load(dir / "viewer.png", false));
}

TEST(real_boards, each_imports_plots_and_matches_the_viewer)
{
    // Beside the clone, or where KAVROLEX_BOARDS says.
    const char* elsewhere = std::getenv("KAVROLEX_BOARDS");
    const fs::path boards =
        elsewhere ? fs::path(elsewhere) : (fs::path(KAVROLEX_SOURCE) / ".." / "shared" / "boards").lexically_normal();
    if (!fs::exists(boards))
        GTEST_SKIP() << "no boards folder at " << boards.string() << " (set KAVROLEX_BOARDS to the folder)";
    if (!have_viewer())
        GTEST_SKIP() << "needs gerbv on PATH to compare with (scripts/install-deps.sh installs it)";
    // Each board's share once draws off the axes took the size whose stroke
    // along them comes nearest (an exact fill where none comes within a dot)
    // and flashes were placed where the plotter centres their stamps: every
    // one above its share before the importer's fills, holes, clears and
    // stroke widths were mended.
    const std::map<std::string, double> floors = {
        {"a20micro_ln2", 0.9923}, {"a64_revg_fcu", 0.9814}, {"bbb_lyr1", 0.9700}, {"buspirate_v39", 0.9859},
        {"cw308_stm32f4", 0.9645}, {"duet08_front", 0.9747}, {"kvision_top", 0.9864}, {"stmp157_ln1pwr", 0.9906}};
    const fs::path work = testing_support::fresh_folder("kavrolex-boards-");
    int compared = 0;
    for (const auto& folder : fs::directory_iterator(boards)) {
        if (!folder.is_directory())
            continue;
        const std::string name = folder.path().filename().string();
        SCOPED_TRACE(name);
        const double figure = imported_against_viewer(fs::directory_iterator(folder.path())->path(), work / name);
        std::cout << "  " << name << ": " << figure * 100 << "% of the set dots agree\n";
        ASSERT_TRUE(floors.count(name));
        EXPECT_GE(figure, floors.at(name));
        ++compared;
    }
    EXPECT_EQ(compared, 8);
    fs::remove_all(work);
}

TEST(real_boards, each_fault_s_smallest_input_matches_the_viewer)
{
    if (!have_viewer())
        GTEST_SKIP() << "needs gerbv";
    const fs::path work = testing_support::fresh_folder("kavrolex-fault-cases-");
    for (const fault_cases::fault_case& c : fault_cases::cases) {
        if (!c.viewer)
            continue;
        SCOPED_TRACE(c.name);
        const fs::path dir = work / c.name;
        fs::create_directories(dir);
        std::ofstream(dir / "input.gbr", std::ios::binary) << fault_cases::header << c.text;
        const double figure = imported_against_viewer(dir / "input.gbr", dir);
        EXPECT_GE(figure, 0.97) << figure * 100 << "%";
    }
    fs::remove_all(work);
}

TEST(importer_command, a_fault_writes_nothing_and_says_where)
{
    const fs::path dir = testing_support::fresh_folder("kavrolex-import-");
    std::ofstream(dir / "bad.gbr") << "%FSLAX23Y23*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX5Y5D07*\n";
    EXPECT_EQ(WEXITSTATUS(run("'" KAVROLEX_IMPORT "' '" + (dir / "bad.gbr").string() + "' 2>'" +
                              (dir / "err.txt").string() + "'")),
              1);
    std::ifstream err(dir / "err.txt");
    std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(message, "kavrolex-import: " + (dir / "bad.gbr").string() + ":5: unknown operation D7\n");
    EXPECT_FALSE(fs::exists(dir / "bad.apl"));
    EXPECT_FALSE(fs::exists(dir / "bad.top"));
    EXPECT_EQ(WEXITSTATUS(run("'" KAVROLEX_IMPORT "' '" + (dir / "missing.gbr").string() + "' 2>/dev/null")), 1);

    std::ofstream(dir / "good.gbr") << "%FSLAX23Y23*%%MOIN*%%ADD10C,0.010*%D10*X5Y5D03*M02*";
    EXPECT_EQ(run("'" KAVROLEX_IMPORT "' '" + (dir / "good.gbr").string() + "' 2>/dev/null"), 0);
    EXPECT_TRUE(fs::exists(dir / "good.apl") && fs::exists(dir / "good.top")) << "named after the input";

    // A file that draws nothing is refused, and the outputs of the last
    // import stay as they were.
    for (const char* nothing : {"", "%FSLAX24Y24*%"}) {
        SCOPED_TRACE(nothing);
        const std::string apertures = testing_support::slurp(dir / "good.apl");
        std::ofstream(dir / "good.gbr") << nothing;
        EXPECT_EQ(WEXITSTATUS(run("'" KAVROLEX_IMPORT "' '" + (dir / "good.gbr").string() + "' 2>'" +
                                  (dir / "err.txt").string() + "'")),
                  1);
        EXPECT_EQ(testing_support::slurp(dir / "err.txt"),
                  "kavrolex-import: " + (dir / "good.gbr").string() + ": the file draws nothing\n");
        EXPECT_EQ(testing_support::slurp(dir / "good.apl"), apertures);
        EXPECT_FALSE(apertures.empty());
    }
    fs::remove_all(dir);
}

}  // namespace
