// The band index against the literal band walk, on random boards: the two
// must write the same picture, byte for byte, with one raster thread, two,
// and many (more than a small machine would choose).
#include <iterator>
#include <random>
#include <span>

#include <gtest/gtest.h>

#include "raster/indexed_raster.h"
#include "raster/kept_raster.h"
#include "raster/preview.h"
#include "raster_fixture.h"
#include "shell/commands.h"

namespace {

using namespace apertures;
using testing_support::raster_test;

class differential_test : public raster_test {
protected:
    // 0: no raster thread, the plot loop's own rasters each band.
    static constexpr unsigned thread_counts[] = {0, 1, 2, 9};

    // The literal walk's picture, against the index's with each of these
    // thread counts.
    void expect_the_same_pictures(const std::string& context, std::span<const unsigned> counts = thread_counts)
    {
        const std::string literal = picture_by(raster::raster_path::literal);
        for (unsigned threads : counts) {
            raster::raster_threads = threads;
            const std::string indexed = picture_by(raster::raster_path::indexed);
            ASSERT_EQ(literal.size(), indexed.size()) << context << ", " << threads << " threads";
            ASSERT_TRUE(literal == indexed)
                << context << ", " << threads << " threads: the pictures, PNGs, TIFFs, previews or kept bits differ";
        }
    }

    raster::plot_choices choices;

    // picture.dat, the PNG, the TIFF, the preview's grey and the kept bits,
    // which must show picture.dat's dots.
    std::string picture_by(raster::raster_path path)
    {
        raster::png_path = "picture.png";
        raster::tiff_path = "picture.tif";
        raster::preview_grid preview(37);
        raster::preview_target = &preview;
        platform::dot_bitmap kept;
        raster::kept_target = &kept;
        EXPECT_FALSE(raster::run_plot(choices, path));
        raster::png_path.clear();
        raster::tiff_path.clear();
        raster::preview_target = nullptr;
        raster::kept_target = nullptr;
        EXPECT_EQ(kept_against_picture(kept), "");
        const std::vector<std::uint8_t> grey = preview.grey(37, 23);
        return *p.files.get("picture.dat") + *p.files.get("picture.png") + *p.files.get("picture.tif") +
               std::string(grey.begin(), grey.end()) +
               std::string(reinterpret_cast<const char*>(kept.words.data()), kept.words.size() * 8);
    }

    // A board of mixed apertures, flashes and draws, and its options.
    void random_board(std::mt19937& rng)
    {
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int area = pick(50, 700);
        const int apertures = pick(1, 8);
        for (int i = 0; i < apertures; ++i) {
            const auto d = static_cast<std::int16_t>(10 + i);
            const auto s1 = static_cast<std::int16_t>(pick(1, 60));
            const auto s2 = static_cast<std::int16_t>(pick(1, 60));
            const auto s3 = static_cast<std::int16_t>(pick(0, 30));
            const std::uint8_t shapes[] = {shape_round, shape_e, shape_oval, shape_rectangle, shape_m, shape_thermal};
            if (pick(0, 20) == 0)
                p.heap.fail_nth(2);  // now and then an aperture without a bitmap
            define_aperture(shapes[pick(0, 5)], d, s1, s2, s3);
        }
        const int flashes = pick(0, 30), draws = pick(0, 30);
        auto coordinate = [&] { return static_cast<std::int16_t>(pick(-area / 4, area)); };
        auto d_code = [&] { return static_cast<std::int16_t>(10 + pick(0, apertures - 1)); };
        for (int i = 0; i < flashes; ++i)
            gerber::create_flash(coordinate(), coordinate(), d_code());
        for (int i = 0; i < draws; ++i) {
            std::int16_t x1 = coordinate(), y1 = coordinate(), x2 = coordinate(), y2 = coordinate();
            switch (pick(0, 4)) {
            case 0: y2 = y1; break;           // along X
            case 1: x2 = x1; break;           // along Y
            case 2: x2 = x1; y2 = y1; break;  // a point
            default: break;                   // oblique
            }
            gerber::create_draw(x1, y1, x2, y2, d_code());
        }
        choices.negative = pick(0, 1);
        if (pick(0, 3) == 0)
            shell::mirror_plot_lists();
        const int band_lines[] = {0, 0, 1, 2, 3, 7, 10, 33};
        plan(band_lines[pick(0, 7)]);
    }
};

TEST_F(differential_test, the_band_index_writes_what_the_literal_walk_writes)
{
    int plotted = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        reset_state();
        SetUp();
        std::mt19937 rng(seed);
        random_board(rng);
        if (!device::bands_complete())
            continue;  // an aperture-only board: nothing to plot
        ++plotted;
        // Each board with one of the thread counts in turn, so that the
        // test costs what one count would.
        expect_the_same_pictures("seed " + std::to_string(seed),
                                 std::span(thread_counts).subspan(seed % std::size(thread_counts), 1));
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(plotted, 250);
}

// Long lists, in bands cut through many features.
TEST_F(differential_test, long_lists_are_indexed_as_the_literal_walk_reads_them)
{
    std::mt19937 rng(11);
    auto at = [&] { return static_cast<std::int16_t>(std::uniform_int_distribution<int>(0, 300)(rng)); };
    apertures::define_aperture(shape_round, 10, 9, 9, 0);
    apertures::define_aperture(shape_rectangle, 11, 7, 3, 0);
    for (int i = 0; i < 14000; ++i) {
        gerber::create_flash(at(), at(), static_cast<std::int16_t>(10 + i % 2));
        gerber::create_draw(at(), at(), at(), at(), 11);
    }
    plan(7);
    expect_the_same_pictures("long lists");
}

// Long draws near the coordinates' limits, one dot wide to wider than any
// aperture bitmap, on a narrow tall board and a wide flat one: edges
// thousands of lines long or wide, walked across many bands and cut by
// each, with ends on the boards' corners among them.
TEST_F(differential_test, long_draws_near_the_coordinate_limits_are_indexed_as_the_literal_walk_reads_them)
{
    struct board {
        int x0, x1, y0, y1, band_lines;
    };
    // A plot's extents always reach 10000 and -10000: a board near the
    // limits in Y is tall, one near them in X wide.
    const board boards[] = {{0, 300, -32000, -10000, 0}, {-32000, -10000, 0, 150, 33}};
    for (const board& b : boards) {
        reset_state();
        SetUp();
        std::mt19937 rng(static_cast<unsigned>(b.x0));
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        apertures::define_aperture(shape_round, 10, 1, 1, 0);
        apertures::define_aperture(shape_round, 11, 2, 2, 0);
        apertures::define_aperture(shape_round, 12, 255, 255, 0);  // the widest with a bitmap
        apertures::define_aperture(shape_round, 13, 600, 600, 0);  // too large for one
        auto x = [&] { return static_cast<std::int16_t>(pick(0, 3) ? pick(b.x0, b.x1) : pick(0, 1) ? b.x0 : b.x1); };
        auto y = [&] { return static_cast<std::int16_t>(pick(0, 3) ? pick(b.y0, b.y1) : pick(0, 1) ? b.y0 : b.y1); };
        for (int i = 0; i < 24; ++i) {
            std::int16_t x1 = x(), y1 = y(), x2 = x(), y2 = y();
            if (i % 8 == 0)
                y2 = y1;
            else if (i % 8 == 1)
                x2 = x1;
            // The literal walk stamps the widest bitmap in every band: a
            // few draws of that.
            const std::int16_t d_codes[] = {10, 11, 13, 10, 11, 13, 10, 12};
            gerber::create_draw(x1, y1, x2, y2, d_codes[i % 8]);
        }
        plan(b.band_lines);
        ASSERT_TRUE(device::bands_complete()) << "board from " << b.x0 << ", " << b.y0;
        expect_the_same_pictures("board from " + std::to_string(b.x0) + ", " + std::to_string(b.y0),
                                 std::span(thread_counts).subspan(b.band_lines ? 3 : 1, 1));
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
