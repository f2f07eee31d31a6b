/*
 * Builds a synthetic bitmap, times the making of a view over it, then times frames drawn from that
 * view at several zooms. The view left by the last making run is the one drawn from, so the making
 * must come first.
 */
#include "bench/loupe_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/process.h"
#include "platform/raster_view.h"

namespace bench {

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Rows of pads and traces: runs of marked dots of several lengths, so that
// every cell of every reduction is worked out from real bits.
std::shared_ptr<platform::dot_bitmap> board(int side)
{
    auto raster = std::make_shared<platform::dot_bitmap>(side, side, 100);
    for (int y = 0; y < side; ++y) {
        std::uint64_t* row = raster->row(y);
        // In one band of 40 rows out of three, word w has its low 64 - w % 64 bits set, so word 3
        // holds a run of 61 dots; the other rows get scattered bits that change with the row.
        for (std::size_t w = 0; w < raster->words_per_row; ++w)
            row[w] = (y / 40) % 3 == 0 ? ~std::uint64_t{0} >> (w % 64) : (w * 0x9E3779B97F4A7C15u) >> (y % 61);
        // Clears the bits beyond the right edge: a side of 100 keeps 36 bits of the last word. A
        // multiple of 64, such as 32,000, has none to clear, and a shift by 64 would be undefined.
        const int past = side & 63;
        if (past)
            row[raster->words_per_row - 1] &= ~std::uint64_t{0} >> (64 - past);
    }
    return raster;
}

}  // namespace

void report_loupe_frame(int runs)
{
    const int side = 32000;
    auto raster = board(side);
    std::unique_ptr<platform::raster_view> view;
    const int made = std::max(1, runs / 2);
    const double make_s = median_of(made, [&] {
        const auto start = clock_type::now();
        view = std::make_unique<platform::raster_view>(raster);
        return seconds_since(start);
    });
    std::printf("\nthe raster loupe on %d x %d dots (%.0f MiB of bits): reductions of %.1f MiB made in %.3f s "
                "(median of %d); an 800 x 600 view drawn after a pan of 13 x 7 pixels (medians of %d):\n",
                side, side, static_cast<double>(raster->words.size()) * 8 / (1 << 20),
                static_cast<double>(view->reduction_bytes()) / (1 << 20), make_s, made, runs);
    view->resize(800, 600);
    const double zooms[] = {0, 1.0 / 40, 1.0 / 15, 1.0 / 4, 1, 12};
    for (double zoom : zooms) {
        // Zero stands for the fitted view. Otherwise the corner puts the board's centre in the
        // middle of the view: at 1/4 pixel a dot, 400 pixels span 1,600 dots and the left edge is
        // 14,400.
        if (zoom == 0)
            view->fit();
        else
            view->set_view(zoom, side / 2.0 - 400 / zoom, side / 2.0 - 300 / zoom);
        const double frame_s = median_of(runs, [&] {
            // Moved before the clock starts, so that only the drawing is timed.
            view->pan(13, 7);
            const auto start = clock_type::now();
            const std::vector<std::uint8_t> grey = view->render();
            return seconds_since(start);
        });
        std::printf("  %-28s %8.1f ms a frame\n",
                    zoom == 0 ? "the whole plot (fitted)" : (std::to_string(view->zoom()) + " pixels a dot").c_str(),
                    frame_s * 1000);
    }
}

}  // namespace bench
