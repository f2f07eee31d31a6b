#include "bench/window_load.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/process.h"

namespace bench {

void report_window_load(const std::string& kavrolex, const std::string& gui, const std::string& folder,
                        const board_files& files, int runs)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::vector<std::string> headless = {kavrolex, "--aperture", files.apertures, "--gerber", files.plot};
    const std::vector<std::string> window = {gui, "--aperture", files.apertures, "--gerber", files.plot};
    // Taking turns, so that the machine's drift falls on both alike.
    std::vector<double> headless_s, window_s;
    for (int i = 0; i < runs; ++i) {
        headless_s.push_back(run(headless, folder, "transcript.txt").seconds);
        window_s.push_back(run(window, folder, "window.txt").seconds);
    }
    const double plain = median(headless_s), shown = median(window_s);
    std::printf("window load (offscreen, start-up and the listing into the console included): %.3f s against "
                "the headless load's %.3f s, x %.2f (target at most x 2: %s); medians of %d, taking turns\n",
                shown, plain, shown / plain, shown <= 2 * plain ? "met" : "not met", runs);
    std::fflush(stdout);
}

}  // namespace bench
