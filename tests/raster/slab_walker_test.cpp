// A draw's set-up against the plain trigonometry of its corners, and
// skipping ahead in a slab, and taking its columns in runs with a flat
// edge's steps counted, against stepping line by line, on random slabs:
// every line must give the same span.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "raster/draw_geometry.h"

namespace {

using raster::draw_ends;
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

// The set-up takes no library call for draws along X or Y: their corners
// must still be those the angle's cosine and sine give, to the dot, for any
// width and ends; oblique draws and points alike.
TEST(slab_walker_test, a_draw_s_corners_are_those_of_its_angle_s_cosine_and_sine)
{
    std::mt19937 rng(9);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 200000; ++round) {
        const int reach = pick(0, 1) ? 32767 : 300;
        auto coordinate = [&] { return static_cast<std::int16_t>(pick(-reach - 1, reach)); };
        draw_ends d{static_cast<std::int16_t>(pick(0, 3) ? pick(0, 200) : pick(-32768, 32767)), coordinate(),
                    coordinate(), coordinate(), coordinate()};
        switch (pick(0, 3)) {
        case 0: d.y2 = d.y1; break;  // along X
        case 1: d.x2 = d.x1; break;  // along Y
        case 2: d.x2 = d.x1, d.y2 = d.y1; break;
        default: break;
        }
        const int x_offset = pick(-500, 500);
        const double h = std::nearbyint(d.width / 2.0);
        const double angle = d.y1 == d.y2 ? std::atan(10000.0)
                                          : -std::atan(static_cast<double>(d.x1 - d.x2) / static_cast<double>(d.y1 - d.y2));
        const double c = std::cos(angle), s = std::sin(angle);
        auto at = [](double v) { return static_cast<std::int16_t>(std::nearbyint(v)); };
        const int x1 = d.x1 - x_offset, x2 = d.x2 - x_offset;
        std::array<raster::corner, 4> want{{{at(x1 - h * c), at(d.y1 - h * s)},
                                            {at(x1 + h * c), at(d.y1 + h * s)},
                                            {at(x2 + h * c), at(d.y2 + h * s)},
                                            {at(x2 - h * c), at(d.y2 - h * s)}}};
        std::stable_sort(want.begin(), want.end(), [](raster::corner a, raster::corner b) { return a.y > b.y; });
        const raster::draw_geometry g = raster::geometry_of(d, x_offset);
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(g.k[i].x == want[i].x && g.k[i].y == want[i].y)
                << "round " << round << ": corner " << i << " of width " << d.width << " from " << d.x1 << "," << d.y1
                << " to " << d.x2 << "," << d.y2;
    }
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
