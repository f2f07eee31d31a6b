// kavrolex-bench: times the headless front end on synthetic boards against a
// plain write of the same bytes, and against a general Gerber viewer's PNG
// export when one is installed; then the whole job against dd, the reader
// and the listing inside the process, the importer against the plot of what
// it writes, and the window's load.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/boards.h"
#include "bench/loupe_frame.h"
#include "bench/importer_table.h"
#include "bench/in_process.h"
#include "bench/process.h"
#include "bench/whole_job.h"
#include "bench/window_load.h"

namespace {

using bench::measured;
using bench::median;
using bench::median_of;
using bench::run;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// 10 x 8 inches, 60,000 flashes and 60,000 draws.
const bench::board_plan stress_board{"board_10x8", 10000, 8000, 60000, 60000, 2};

// A plain write of `bytes` into a new file in `folder`, in 1 MiB blocks.
double plain_write(const std::string& folder, long long bytes)
{
    std::vector<char> block(1 << 20, '*');
    const std::string path = folder + "/plain.dat";
    ::sync();
    auto start = clock_type::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (long long left = bytes; left > 0;) {
        auto n = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(block.size())));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n))
            break;
        left -= static_cast<long long>(n);
    }
    ::close(fd);
    double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    fs::remove(path);
    return seconds;
}

// What a plot to a new picture adds to a load, timed against a load of its
// own just before, so that the machine's drift cancels. Each plot writes a
// new picture: replacing an old one of 90 MB costs the file system as much
// again (its pages are freed), and a plain write into a new file pays
// nothing of the kind.
measured plot_added(const std::vector<std::string>& load, const std::string& folder)
{
    fs::remove(folder + "/picture.dat");
    const double before = run(load, folder, "transcript.txt").seconds;
    std::vector<std::string> plot = load;
    plot.push_back("--plot");
    measured m = run(plot, folder, "transcript.txt");
    m.seconds -= before;
    return m;
}

bool installed(const char* program)
{
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The table of every board: load, plot, PNG and replacement each against a
// load just before, and gerbv.
void report_table(const std::string& kavrolex, const std::string& root, int runs)
{
    const bool viewer = installed("gerbv");

    const bench::board_plan boards[] = {
        {"small", 2000, 2000, 500, 500, 1},
        stress_board,
        {"board_10x8_x2", 10000, 8000, 120000, 120000, 3},
        {"board_20x8", 20000, 8000, 60000, 60000, 4},
    };

    // The doubling pair is timed once more at the end, the two boards taking
    // turns, so that the machine's drift between them cancels.
    std::vector<std::string> doubling_folders;
    std::vector<std::vector<std::string>> doubling_loads;

    std::printf("%-14s %9s %8s %8s %8s %8s %9s %8s %8s %8s %8s %8s %9s %9s\n", "board", "gerber", "load s", "MB/s",
                "plot s", "x write", "replace s", "png s", "x write", "tiff s", "peak MiB", "job s", "viewer s",
                "viewer MiB");
    for (const bench::board_plan& plan : boards) {
        const std::string folder = root + "/" + plan.name;
        fs::create_directories(folder);
        bench::board_files files = bench::write_board(plan, folder);
        const std::vector<std::string> load = {kavrolex, "--aperture", files.apertures, "--gerber", files.plot};
        auto with = [&](std::vector<std::string> extra) {
            std::vector<std::string> a = load;
            a.insert(a.end(), extra.begin(), extra.end());
            return a;
        };
        double peak = 0;
        auto loaded = [&] { return run(load, folder, "transcript.txt").seconds; };
        const double load_s = median_of(runs, loaded);
        auto fresh = [&] {
            fs::remove(folder + "/picture.dat");
            fs::remove(folder + "/picture.png");
            fs::remove(folder + "/picture.tif");
        };
        const double plot_s = median_of(runs, [&] {
            measured m = plot_added(load, folder);
            peak = std::max(peak, m.peak_mib);
            return m.seconds;
        });
        const long long picture = static_cast<long long>(fs::file_size(folder + "/picture.dat"));
        // What a plot that also writes `file` adds to a load.
        auto plot_with = [&](const char* option, const char* file) {
            return median_of(runs, [&] {
                fresh();
                const double before = loaded();
                return run(with({option, file, "--plot"}), folder, "transcript.txt").seconds - before;
            });
        };
        const double png_s = plot_with("--png", "picture.png");
        const long long png = static_cast<long long>(fs::file_size(folder + "/picture.png"));
        const double tiff_s = plot_with("--tiff", "picture.tif");
        const double job_s = load_s + png_s;
        const double replace_s = median_of(runs, [&] {
            const double before = loaded();
            return run(with({"--plot"}), folder, "transcript.txt").seconds - before;
        }) - plot_s;
        const double write_picture = median_of(runs, [&] { return plain_write(folder, picture); });
        const double write_both = median_of(runs, [&] { return plain_write(folder, picture + png); });

        double viewer_s = 0, viewer_mib = 0;
        if (viewer) {
            viewer_s = median_of(std::min(runs, 3), [&] {
                measured m = run({"gerbv", "-x", "png", "--dpi=1000", "--border=0", "-o", "viewer.png", files.twin},
                                 folder, "viewer.txt");
                viewer_mib = m.peak_mib;
                return m.seconds;
            });
        }
        std::printf("%-14s %8.1fM %8.3f %8.1f %8.3f %8.2f %9.3f %8.3f %8.2f %8.3f %8.1f %8.3f", plan.name.c_str(),
                    static_cast<double>(files.plot_bytes) / 1e6, load_s,
                    static_cast<double>(files.plot_bytes) / 1e6 / load_s, plot_s, plot_s / write_picture, replace_s,
                    png_s, png_s / write_both, tiff_s, peak, job_s);
        if (viewer)
            std::printf(" %9.3f %9.1f\n", viewer_s, viewer_mib);
        else
            std::printf(" %9s %9s\n", "-", "-");
        std::fflush(stdout);
        if (plan.name == "board_10x8" || plan.name == "board_10x8_x2") {
            doubling_folders.push_back(folder);
            doubling_loads.push_back(load);
        }
    }
    std::vector<std::vector<double>> turns(doubling_loads.size());
    for (int round = 0; round < 3 * runs; ++round)
        for (std::size_t b = 0; b < turns.size(); ++b)
            turns[b].push_back(plot_added(doubling_loads[b], doubling_folders[b]).seconds);
    if (turns.size() == 2) {
        const double single = median(turns[0]), twice = median(turns[1]);
        std::printf("doubling the features (board_10x8_x2 against board_10x8, taking turns, medians of %d): plot %.3f s "
                    "against %.3f s, x %.2f\n",
                    3 * runs, twice, single, twice / single);
    }
    std::printf("plot s, png s and tiff s: what a plot adds to a load, each against a load just before, writing a new picture; x write: against a plain write of the "
                "same bytes into a new file in the same folder; replace s: what replacing the last plot's picture adds; "
                "job s: load, plot and PNG together; viewer: gerbv's PNG export at 1000 dpi of the RS-274X twin (- when "
                "it is not installed); peak: the largest resident set of a plot; each run timed after a sync; medians of %d "
                "runs.\n",
                runs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kavrolex-bench KAVROLEX FOLDER [RUNS [table|whole|reader|window|importer|loupe]]\n");
        return 2;
    }
    const std::string kavrolex = fs::absolute(argv[1]).string();
    const std::string root = fs::absolute(argv[2]).string();
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    const std::string part = argc > 4 ? argv[4] : "";
    if (part.empty() || part == "table")
        report_table(kavrolex, root, runs);
    if (part.empty() || part == "whole") {
        const std::string folder = root + "/board_10x8";
        fs::create_directories(folder);
        bench::report_whole_job(kavrolex, folder, bench::write_board(stress_board, folder), runs);
    }
    if (part.empty() || part == "reader")
        bench::report_reader_and_listing(root + "/reader_50M", runs);
    if (part.empty() || part == "importer") {
        const std::string folder = root + "/board_10x8";
        fs::create_directories(folder);
        const char* boards = std::getenv("KAVROLEX_BOARDS");
        bench::report_importer(kavrolex, boards ? boards : KAVROLEX_SOURCE "/../shared/boards",
                               bench::write_board(stress_board, folder).twin, root, runs);
    }
    if (part.empty() || part == "loupe")
        bench::report_loupe_frame(runs);
    // The window beside the headless program, when it was built.
    const std::string gui = kavrolex + "-gui";
    if ((part.empty() || part == "window") && fs::exists(gui)) {
        const std::string folder = root + "/board_10x8";
        fs::create_directories(folder);
        bench::report_window_load(kavrolex, gui, folder, bench::write_board(stress_board, folder), runs);
    }
    return 0;
}
