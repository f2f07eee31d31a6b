#include "bench/window_load.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/process.h"

namespace bench {

namespace {

// The medians of a program's whole load and of its start with the aperture
// list alone, taken in turns with the other program's.
struct load_times {
    std::vector<double> whole, start;
};

void time_once(const std::string& program, const board_files& files, const std::string& folder, load_times& into)
{
    into.whole.push_back(run({program, "--aperture", files.apertures, "--gerber", files.plot}, folder, "out.txt").seconds);
    into.start.push_back(run({program, "--aperture", files.apertures}, folder, "out.txt").seconds);
}

}  // namespace

void report_window_load(const std::string& kavrolex, const std::string& gui, const std::string& folder,
                        const board_files& files, int runs)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    load_times headless, window;
    for (int i = 0; i < runs; ++i) {  // taking turns, so that the machine's drift falls on both alike
        time_once(kavrolex, files, folder, headless);
        time_once(gui, files, folder, window);
    }
    const double plain = median(headless.whole), shown = median(window.whole);
    const double plain_net = plain - median(headless.start), shown_net = shown - median(window.start);
    std::printf("window load (offscreen, the listing into the console included): %.3f s against the headless "
                "load's %.3f s, x %.2f (target at most x 2: %s); past each one's start with the aperture list alone "
                "(%.3f s and %.3f s): %.3f s against %.3f s, x %.2f; medians of %d, taking turns\n",
                shown, plain, shown / plain, shown <= 2 * plain ? "met" : "not met", median(window.start),
                median(headless.start), shown_net, plain_net, shown_net / plain_net, runs);
    std::fflush(stdout);
}

}  // namespace bench
