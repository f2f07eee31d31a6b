// Skipping ahead in a slab, and taking its columns in runs with a flat
// edge's steps counted, against stepping line by line, on random slabs:
// every line must give the same span.
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "raster/draw_geometry.h"

namespace {

using raster::slab_edges;
using raster::slab_walker;
using line_span = std::tuple<int, int, int>;  // y, xa, xb

std::vector<line_span> walk(slab_walker w)
{
    std::vector<line_span> lines;
    for (; !w.done(); w.advance())
        lines.emplace_back(w.y(), w.xa(), w.xb());
    return lines;
}

TEST(slab_walker_test, skipping_and_taking_columns_leave_the_state_stepping_leaves)
{
    std::mt19937 rng(8);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 20000; ++round) {
        // Short and long edges, steep and flat, up and down the page; now
        // and then edges anywhere in the coordinates' range, thousands of
        // lines long, where the errors are largest.
        const bool anywhere = round % 400 == 0;
        const int reach = anywhere ? 32767 : pick(0, 1) ? 40 : 30000;
        auto x = [&] { return static_cast<std::int16_t>(pick(-reach - 1, reach)); };
        const auto y0 = static_cast<std::int16_t>(anywhere ? pick(-32768, 32767) : pick(-200, 200));
        const auto y1 = static_cast<std::int16_t>(anywhere ? pick(-32768, 32767)
                                                           : y0 + pick(-300, 300) / (pick(0, 3) ? 1 : 100));
        const slab_edges e{x(), y0, x(), y1, x(), y0, x(), y1};
        const std::vector<line_span> all = walk(slab_walker(e));
        const int sy = y0 < y1 ? 1 : -1;
        const int target = y0 + sy * pick(-2, static_cast<int>(all.size()) + 2);
        slab_walker skipped(e);
        skipped.skip_to(target);
        std::vector<line_span> rest;
        for (const line_span& l : all)
            if ((std::get<0>(l) - target) * sy >= 0)
                rest.push_back(l);
        if ((target - y0) * sy < 0)
            rest = all;  // a line already passed: nothing to skip
        ASSERT_EQ(walk(skipped), rest) << "slab " << e.xa0 << "," << y0 << " " << e.xa1 << "," << y1 << " / " << e.xb0
                                       << " " << e.xb1 << " to " << target;

        // Taking the columns of lines in runs, from the start or from the line skipped to,
        // gives those lines and leaves the walk where stepping leaves it.
        const bool from_target = pick(0, 1);
        slab_walker taken(e);
        if (from_target)
            taken.skip_to(target);
        const std::vector<line_span>& want = from_target ? rest : all;
        std::vector<line_span> runs;
        while (!taken.done()) {
            const int lines = pick(-1, 1) + (pick(0, 2) ? pick(1, 4) : pick(1, 400));
            const std::size_t before = runs.size();
            const int y = taken.y(), sy_of_walk = sy;
            // The columns go from the last entry down; the entry below the
            // most lines taken must stay as it is.
            std::vector<int> xa(402, -99999), xb(402, -99999);
            const int n = taken.take_columns(lines, &xa.back(), &xb.back());
            for (int i = 0; i < n; ++i)
                runs.emplace_back(y + sy_of_walk * i, xa[xa.size() - 1 - static_cast<std::size_t>(i)],
                                  xb[xb.size() - 1 - static_cast<std::size_t>(i)]);
            ASSERT_EQ(static_cast<std::size_t>(n), std::min<std::size_t>(std::max(lines, 0), want.size() - before))
                << "round " << round;
            const std::size_t below = xa.size() - 1 - static_cast<std::size_t>(std::max(n, 0));
            ASSERT_EQ(xa[below], -99999) << "round " << round;
            ASSERT_EQ(xb[below], -99999) << "round " << round;
        }
        ASSERT_EQ(runs, want) << "taken in runs, round " << round;
    }
}

}  // namespace
