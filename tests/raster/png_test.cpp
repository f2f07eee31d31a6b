// The PNG a plot writes, its bands deflated side by side, decoded with the
// library and held dot for dot against the bits the plot kept, with one
// deflate thread and several, in one band and in many.
#include <png.h>
#include <random>
#include <set>
#include <span>
#include <zlib.h>

#include <gtest/gtest.h>

#include "raster/indexed_raster.h"
#include "raster/kept_raster.h"
#include "raster/picture.h"
#include "raster_fixture.h"
#include "support/disk_folder.h"

namespace {

using namespace apertures;
using testing_support::raster_test;

class png_test : public raster_test {
protected:
    static constexpr unsigned thread_counts[] = {1, 2, 5};

    // Plots with `threads` threads; the PNG, which must show the kept bits.
    std::string plot_png(unsigned threads, bool negative)
    {
        raster::raster_threads = threads;
        raster::png_path = "plot.png";
        platform::dot_bitmap kept;
        raster::kept_target = &kept;
        const platform::file_error error = raster::run_plot({.negative = negative});
        raster::png_path.clear();
        raster::kept_target = nullptr;
        EXPECT_FALSE(error) << error.text;
        const std::string* png = p.files.get("plot.png");
        if (!png)
            return "no PNG";
        EXPECT_EQ(differences(*png, kept), "") << threads << " threads";
        return *png;
    }

    // Where the PNG and the kept bits disagree, as text; empty when they
    // show the same dots, black where a dot is marked.
    static std::string differences(const std::string& bytes, const platform::dot_bitmap& kept)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            return std::string("not read: ") + image.message;
        image.format = PNG_FORMAT_GRAY;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            return std::string("not decoded: ") + image.message;
        if (static_cast<int>(image.width) != kept.width || static_cast<int>(image.height) != kept.height)
            return "the PNG is " + std::to_string(image.width) + " x " + std::to_string(image.height);
        for (int y = 0; y < kept.height; ++y)
            for (int x = 0; x < kept.width; ++x)
                if ((pixels[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)] == 0) !=
                    kept.dot(x, y))
                    return "dot " + std::to_string(x) + " of row " + std::to_string(y);
        return stream_check(bytes);
    }

    // The IDAT chunks joined are one zlib stream that ends, with its check,
    // where the last chunk ends; the chunks are IHDR, pHYs, IDAT and IEND.
    static std::string stream_check(const std::string& bytes)
    {
        std::string stream, types;
        for (std::size_t at = 8; at + 12 <= bytes.size();) {
            const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
            const std::size_t length = std::size_t{b[0]} << 24 | std::size_t{b[1]} << 16 | std::size_t{b[2]} << 8 | b[3];
            const std::string type = bytes.substr(at + 4, 4);
            if (types.empty() || !types.ends_with(type + " "))
                types += type + " ";
            if (type == "IDAT")
                stream += bytes.substr(at + 8, length);
            at += 12 + length;
        }
        if (types != "IHDR pHYs IDAT IEND ")
            return "chunks " + types;
        std::vector<std::uint8_t> out(1 << 16);
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(stream.data());
        z.avail_in = static_cast<uInt>(stream.size());
        int result = Z_OK;
        while (result == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            result = inflate(&z, Z_NO_FLUSH);
        }
        const uInt left = z.avail_in;
        inflateEnd(&z);
        if (result != Z_STREAM_END)
            return "the stream ends with " + std::to_string(result);
        return left ? std::to_string(left) + " bytes after the stream" : "";
    }

    // The same PNG, showing the kept bits, at every thread count.
    void expect_one_png(const std::string& context, bool negative)
    {
        const std::string first = plot_png(thread_counts[0], negative);
        for (unsigned threads : std::span(thread_counts).subspan(1))
            EXPECT_TRUE(plot_png(threads, negative) == first) << context << ", " << threads << " threads";
    }
};

TEST_F(png_test, the_example_in_both_polarities)
{
    for (bool negative : {false, true}) {
        reset_state();
        SetUp();
        const std::string source = KAVROLEX_SOURCE "/examples/";
        load_apertures(testing_support::slurp(source + "demo.apl"));
        load_gerber(testing_support::slurp(source + "demo.top"));
        plan();
        ASSERT_GT(raster::frame_of_set_up().bands, 7) << "more bands than the deflate threads have in hand";
        expect_one_png(negative ? "negative" : "positive", negative);
    }
}

// Random boards cut into a few bands or hundreds.
TEST_F(png_test, random_boards_in_few_bands_and_in_many)
{
    std::set<std::int32_t> band_counts;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        reset_state();
        SetUp();
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // Every fourth board small enough for one band.
        const bool small = seed % 4 == 0;
        const int area = small ? 20 : pick(50, 600), widest = small ? 8 : 40;
        auto size = [&] { return static_cast<std::int16_t>(pick(1, widest)); };
        define_aperture(shape_round, 10, size(), 0, 0);
        define_aperture(shape_rectangle, 11, size(), size(), 0);
        auto at = [&] { return static_cast<std::int16_t>(pick(0, area)); };
        for (int i = pick(1, 30); i > 0; --i)
            gerber::create_flash(at(), at(), static_cast<std::int16_t>(pick(10, 11)));
        for (int i = pick(0, 30); i > 0; --i)
            gerber::create_draw(at(), at(), at(), at(), static_cast<std::int16_t>(pick(10, 11)));
        const int band_lines[] = {0, 1, 3, 7, 33};
        plan(small ? 0 : band_lines[pick(0, 4)]);
        if (!device::bands_complete())
            continue;  // a plot the band set-up refuses
        band_counts.insert(raster::frame_of_set_up().bands);
        expect_one_png("seed " + std::to_string(seed), pick(0, 1) == 1);
        if (HasFailure())
            return;
    }
    EXPECT_GT(band_counts.size(), 5u);
    EXPECT_GT(*band_counts.rbegin(), 100) << "a PNG of many bands";
}

// Random bits in runs, saved as a PNG of one band, of a few and of a band
// a line, at widths of every remainder of 8 dots.
TEST_F(png_test, random_bits_saved_in_one_band_and_in_many)
{
    std::mt19937 rng(20);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int width = 1; width <= 300; width += 37) {
        const int height = pick(1, 200);
        for (const int band_lines : {height, 1, std::max(1, height / 5)}) {
            platform::dot_bitmap bits(width, height - height % band_lines, band_lines);
            for (int y = 0; y < bits.height; ++y) {
                bool marked = pick(0, 1) == 1;
                for (int x = 0; x < width; x += pick(1, 40), marked = !marked)
                    if (marked)
                        bits.row(y)[x >> 6] |= std::uint64_t{1} << (x & 63);
            }
            std::string first;
            for (unsigned threads : thread_counts) {
                raster::raster_threads = threads;
                ASSERT_FALSE(raster::save_raster(bits, "bits.png", platform::raster_format::png));
                const std::string& png = *p.files.get("bits.png");
                const std::string context = std::to_string(width) + " x " + std::to_string(bits.height) + " in " +
                                            std::to_string(bits.height / band_lines) + " bands, " +
                                            std::to_string(threads) + " threads";
                ASSERT_EQ(differences(png, bits), "") << context;
                if (first.empty())
                    first = png;
                EXPECT_TRUE(png == first) << context;
            }
        }
    }
}

}  // namespace
