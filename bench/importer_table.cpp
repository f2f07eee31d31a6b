#include "bench/importer_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/process.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// Each round takes the three in turn: the import into a folder with no
// earlier pair, a load of the pair it wrote, and a plot of it into a new
// picture. The ratios are taken round by round, so that they hold while the
// machine's speed drifts.
void row(const std::string& kavrolex, const std::string& name, const fs::path& original, const std::string& root,
         int runs)
{
    const std::string folder = root + "/import_" + name;
    fs::create_directories(folder);
    const std::vector<std::string> import = {kavrolex + "-import", "-o", folder + "/board", original.string()};
    const std::vector<std::string> load = {kavrolex, "--aperture", "board.apl", "--gerber", "board.top"};
    std::vector<std::string> plot = load;
    plot.push_back("--plot");
    double peak = 0;
    std::vector<double> imports, loads, plots, x_plot, x_job;
    for (int i = 0; i < runs; ++i) {
        fs::remove(folder + "/board.apl");
        fs::remove(folder + "/board.top");
        const measured m = run(import, folder, "import.txt");
        peak = std::max(peak, m.peak_mib);
        const double load_s = run(load, folder, "transcript.txt").seconds;
        fs::remove(folder + "/picture.dat");
        const double job_s = run(plot, folder, "transcript.txt").seconds;
        imports.push_back(m.seconds);
        loads.push_back(load_s);
        plots.push_back(job_s - load_s);
        x_plot.push_back(m.seconds / (job_s - load_s));
        x_job.push_back(m.seconds / job_s);
    }
    std::printf("%-16s %7.2fM %9.3f %9.1f %8.3f %8.3f %8.2f %8.2f\n", name.c_str(),
                static_cast<double>(fs::file_size(original)) / 1e6, median(imports), peak, median(loads),
                median(plots), median(x_plot), median(x_job));
    std::fflush(stdout);
}

// A panel of two by two copies of a real board, as a step and repeat
// around its objects: from past its last aperture definition to its M02,
// stepped by its extent and a tenth more. Empty when the file does not look
// like one to step (no absolute format, no M02 at its end, no aperture).
std::string panel_of(const fs::path& board)
{
    std::ifstream in(board, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const std::size_t format = text.find("%FSLAX");
    const std::size_t last_aperture = text.rfind("%AD");
    const std::size_t end = text.rfind("M02*");
    if (format == std::string::npos || last_aperture == std::string::npos || end == std::string::npos ||
        end < last_aperture)
        return {};
    const int decimals = text[format + 7] - '0';
    const std::size_t body = text.find('\n', text.find("*%", last_aperture)) + 1;
    struct extent {
        long long low = 0, high = -1;  // none yet
        void take(long long v)
        {
            const bool first = high < low;
            low = first ? v : std::min(low, v);
            high = first ? v : std::max(high, v);
        }
        double size() const { return static_cast<double>(high - low); }
    } x, y;
    for (std::size_t i = body; i < end; ++i) {
        if (text[i] != 'X' && text[i] != 'Y')
            continue;
        char* after = nullptr;
        const long long v = std::strtoll(text.c_str() + i + 1, &after, 10);
        if (after != text.c_str() + i + 1)
            (text[i] == 'X' ? x : y).take(v);
    }
    if (x.high < x.low || y.high < y.low || decimals < 1 || decimals > 6)
        return {};
    double unit = 1;
    for (int d = 0; d < decimals; ++d)
        unit /= 10;
    char step[96];
    std::snprintf(step, sizeof step, "%%SRX2Y2I%.*fJ%.*f*%%\n", decimals, 1.1 * x.size() * unit, decimals,
                  1.1 * y.size() * unit);
    return text.substr(0, body) + step + text.substr(body, end - body) + "%SR*%\nM02*\n";
}

}  // namespace

void report_importer(const std::string& kavrolex, const std::string& boards, const std::string& panel,
                     const std::string& root, int runs)
{
    std::printf("%-16s %8s %9s %9s %8s %8s %8s %8s\n", "RS-274X board", "size", "import s", "peak MiB", "load s",
                "plot s", "x plot", "x job");
    if (fs::is_directory(boards)) {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(boards))
            if (entry.is_directory())
                folders.push_back(entry.path());
        std::sort(folders.begin(), folders.end());
        fs::path largest;
        for (const fs::path& folder : folders) {
            const fs::path board = fs::directory_iterator(folder)->path();
            row(kavrolex, folder.filename().string(), board, root, runs);
            if (largest.empty() || fs::file_size(board) > fs::file_size(largest))
                largest = board;
        }
        // A production panel is several boards stepped: the largest board's.
        if (const std::string panel_text = panel_of(largest); !panel_text.empty()) {
            const std::string path = root + "/panel_2x2.gbr";
            std::ofstream(path, std::ios::binary) << panel_text;
            row(kavrolex, "largest, 2x2", path, root, runs);
        }
    } else {
        std::printf("(no real boards at %s)\n", boards.c_str());
    }
    row(kavrolex, "board_10x8 twin", panel, root, runs);
    std::printf("import s: kavrolex-import writing the pair into a folder without one; plot s: what a plot of that pair "
                "adds to its load; x job: the import against the whole job that plots the pair, load and plot as the "
                "operator runs it (target below 1 on every real board); x plot: the import against what the plot adds "
                "to the load alone; each ratio the median of %d rounds taking the three in turn; largest, 2x2: the "
                "largest real board stepped two by two as a panel.\n",
                runs);
}

}  // namespace bench
