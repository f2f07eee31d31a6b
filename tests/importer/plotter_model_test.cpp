// What the importer believes of the plotter, held against the plotter's own
// bitmaps and stroke geometry: where a flash's stamp lands, and how wide a
// draw off the axes is stroked. Obrounds are left out: taken as centred.
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "importer/board.h"
#include "raster/draw_geometry.h"
#include "support/test_platform.h"

namespace {

using namespace importer;
using testing_support::kavrolex_test;

class plotter_model_test : public kavrolex_test {};

// The dots the plotter's bitmap of `a` sets, flashed at (x, y), as a box.
struct box {
    int x0 = 1 << 30, x1 = -(1 << 30), y0 = 1 << 30, y1 = -(1 << 30);
};
box stamped(const dialect_aperture& a, int x, int y)
{
    apertures::reset_aperture_table();
    const std::uint8_t shape = a.shape == 'R'   ? apertures::shape_rectangle
                               : a.shape == 'O' ? apertures::shape_oval
                                                : apertures::shape_round;
    apertures::define_aperture(shape, 10, static_cast<std::int16_t>(a.size1), static_cast<std::int16_t>(a.size2),
                               static_cast<std::int16_t>(a.size3));
    const apertures::aperture_rec& r = *apertures::aperture_table[10];
    box b;
    for (int row = 0; row < r.rows; ++row)
        for (int col = 0; col < r.size1; ++col)
            if (r.bitmap[row * r.size1 + col]) {  // placed as the raster's stamp places it
                const int px = x - r.centre_col + col, py = y + r.centre_row - r.rows + 1 + row;
                b.x0 = std::min(b.x0, px), b.x1 = std::max(b.x1, px);
                b.y0 = std::min(b.y0, py), b.y1 = std::max(b.y1, py);
            }
    return b;
}

TEST_F(plotter_model_test, a_flash_s_stamp_lands_on_its_pad)
{
    struct case_t {
        const char* aperture;  // in inches
        double w, h;           // mils
    };
    const case_t cases[] = {
        {"C,0.006", 6, 6},       {"C,0.007", 7, 7},   {"C,0.036", 36, 36},  {"C,0.0591", 59.1, 59.1},
        {"R,0.006X0.006", 6, 6}, {"R,0.0354X0.0276", 35.4, 27.6}, {"R,0.02X0.031", 20, 31}, {"R,0.0019X0.0041", 1.9, 4.1},
    };
    for (const case_t& c : cases)
        for (double fx : {0.0, 0.3, 0.5, 0.8})
            for (double fy : {0.0, 0.2, 0.5, 0.7}) {
                const double cx = 1000 + fx, cy = -500 + fy;
                SCOPED_TRACE(std::string(c.aperture) + " at " + std::to_string(cx) + "," + std::to_string(cy));
                const board b = read_rs274x("%FSLAX25Y25*%%MOIN*%%ADD10" + std::string(c.aperture) + "*%D10*X" +
                                            std::to_string(std::lround(cx * 100)) + "Y" +
                                            std::to_string(std::lround(cy * 100)) + "D03*M02*");
                ASSERT_EQ(b.flashes.size(), 1u);
                const dialect_aperture& a = b.apertures[static_cast<std::size_t>(b.flashes[0].aperture)];
                const box s = stamped(a, b.flashes[0].x, b.flashes[0].y);
                // Its middle within half a dot of the pad's, as near as whole dots come.
                EXPECT_LE(std::abs((s.x0 + s.x1) / 2.0 - cx), 0.5 + 1e-9);
                EXPECT_LE(std::abs((s.y0 + s.y1) / 2.0 - cy), 0.5 + 1e-9);
                if (a.shape == 'C')
                    continue;
                // A rectangle on just the dots whose middles its exact shape covers.
                EXPECT_EQ(s.x0, static_cast<int>(std::ceil(cx - c.w / 2)));
                EXPECT_EQ(s.x1, static_cast<int>(std::ceil(cx + c.w / 2)) - 1);
                EXPECT_EQ(s.y0, static_cast<int>(std::ceil(cy - c.h / 2)));
                EXPECT_EQ(s.y1, static_cast<int>(std::ceil(cy + c.h / 2)) - 1);
            }
    apertures::reset_aperture_table();
}

// Dots per mil along a long draw of (dx, dy) as the raster strokes its band
// with a round aperture of size n, the ends' stamps left out.
double raster_width(int n, int dx, int dy)
{
    auto band = [n](int ex, int ey) {
        const raster::draw_ends d{static_cast<std::int16_t>(n), 1000, 1000, static_cast<std::int16_t>(1000 + ex),
                                  static_cast<std::int16_t>(1000 + ey)};
        const raster::draw_geometry g = raster::geometry_of(d, 0);
        std::map<int, std::pair<int, int>> lines;  // the slabs meet on shared lines
        for (int which = 0; which < 3; ++which)
            for (raster::slab_walker w(g.slab(which)); !w.done(); w.advance()) {
                const int a = std::min(w.xa(), w.xb()), b = std::max(w.xa(), w.xb());
                auto [it, added] = lines.try_emplace(w.y(), a, b);
                if (!added)
                    it->second = {std::min(it->second.first, a), std::max(it->second.second, b)};
            }
        long dots = 0;
        for (const auto& [y, span] : lines)
            dots += span.second - span.first + 1;
        return static_cast<double>(dots);
    };
    return (band(2 * dx, 2 * dy) - band(dx, dy)) / std::hypot(dx, dy);
}

TEST(plotter_model, a_stroke_off_the_axes_is_as_wide_as_its_rounded_corners_say)
{
    double off = 0, worst = 0;
    int cases = 0;
    for (int n = 1; n <= 40; ++n)
        for (int degrees = 1; degrees < 180; degrees += 2) {
            if (degrees == 90)
                continue;
            const double a = degrees * 3.14159265358979 / 180;
            const int dx = static_cast<int>(std::lround(1000 * std::cos(a))), dy = static_cast<int>(std::lround(1000 * std::sin(a)));
            const double e = std::abs(oblique_stroked_width(n, dx, dy) - raster_width(n, dx, dy));
            off += e, worst = std::max(worst, e), ++cases;
        }
    // The corners' halves round apart with the ends' places, a Bresenham edge
    // wanders: within a fifth of a dot on average, never by a whole stroke step.
    EXPECT_LT(off / cases, 0.2);
    EXPECT_LT(worst, 2.5);
    // The widths the rule picks from at 45 degrees, where they lie furthest apart.
    EXPECT_NEAR(oblique_stroked_width(6, 1000, 1000), raster_width(6, 1000, 1000), 0.05);
    EXPECT_NEAR(oblique_stroked_width(9, 1000, 1000), raster_width(9, 1000, 1000), 0.05);
    EXPECT_NEAR(oblique_stroked_width(10, 1000, 1000), raster_width(10, 1000, 1000), 0.05);
}

}  // namespace
