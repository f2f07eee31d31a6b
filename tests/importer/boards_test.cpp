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
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

TEST(real_boards, each_imports_plots_and_matches_the_viewer)
{
    // Beside the clone, or where KAVROLEX_BOARDS says.
    const char* elsewhere = std::getenv("KAVROLEX_BOARDS");
    const fs::path boards =
        elsewhere ? fs::path(elsewhere) : (fs::path(KAVROLEX_SOURCE) / ".." / "shared" / "boards").lexically_normal();
    if (!fs::exists(boards))
        GTEST_SKIP() << "no boards folder at " << boards.string() << " (set KAVROLEX_BOARDS to the folder)";
    if (run("command -v gerbv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs gerbv on PATH to compare with (scripts/install-deps.sh installs it)";
    const fs::path work = testing_support::fresh_folder("kavrolex-boards-");
    int compared = 0;
    for (const auto& folder : fs::directory_iterator(boards)) {
        if (!folder.is_directory())
            continue;
        const std::string name = folder.path().filename().string();
        const fs::path original = fs::directory_iterator(folder.path())->path();
        const fs::path dir = work / name;
        fs::create_directories(dir);
        SCOPED_TRACE(name);
        ASSERT_EQ(run("'" KAVROLEX_IMPORT "' -o '" + (dir / "board").string() + "' '" + original.string() + "' 2>'" +
                      (dir / "import.txt").string() + "'"),
                  0);
        ASSERT_EQ(run("cd '" + dir.string() + "' && '" KAVROLEX_BINARY
                      "' --aperture board.apl --gerber board.top --png ours.png --plot </dev/null >transcript.txt "
                      "2>events.txt"),
                  0);
        ASSERT_EQ(run("gerbv -x png --dpi=1000 --border=0 -o '" + (dir / "viewer.png").string() + "' '" +
                      original.string() + "' >/dev/null 2>&1"),
                  0);
        const double figure = agreement(load(dir / "ours.png", true), load(dir / "viewer.png", false));
        std::cout << "  " << name << ": " << figure * 100 << "% of the set dots agree\n";
        EXPECT_GE(figure, 0.93);
        ++compared;
    }
    EXPECT_EQ(compared, 8);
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
