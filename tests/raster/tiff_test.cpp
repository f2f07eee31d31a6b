// The TIFF a plot writes, read back with the library; the bits a plot keeps
// for the loupe; both made again from the kept bits.
#include <png.h>

#include <gtest/gtest.h>

#include "raster/kept_raster.h"
#include "raster/picture.h"
#include "raster_fixture.h"
#include "support/disk_folder.h"
#include "support/tiff_reader.h"

namespace {

using namespace apertures;
using testing_support::raster_test;
using testing_support::read_tiff;
using testing_support::tiff_contents;

class tiff_test : public raster_test {
protected:
    // Plots with a TIFF, a PNG and the kept bits.
    void plot_all(bool negative = false)
    {
        // The paths and the target are globals that run_plot reads, so they are cleared again
        // before the result is checked; a failed assertion returns at once and would otherwise
        // leave them set for the next plot.
        raster::tiff_path = "plot.tif";
        raster::png_path = "plot.png";
        raster::kept_target = &kept;
        platform::file_error error = raster::run_plot({.negative = negative});
        raster::tiff_path.clear();
        raster::png_path.clear();
        raster::kept_target = nullptr;
        ASSERT_FALSE(error) << error.text;
    }
    // The aperture list goes in before the Gerber file, which selects its apertures by number, and
    // plan() comes last because it works from the loaded features.
    void load_example()
    {
        const std::string source = KAVROLEX_SOURCE "/examples/";
        load_apertures(testing_support::slurp(source + "demo.apl"));
        load_gerber(testing_support::slurp(source + "demo.top"));
        plan();
    }

    // The PNG's rows as '1' for black and '0' for white.
    std::vector<std::string> png_rows(const std::string& bytes)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
        // Asking for plain grey makes libpng expand each pixel to one byte, whatever the depth in
        // the file, so a pixel is found at y * width + x.
        image.format = PNG_FORMAT_GRAY;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        std::vector<std::string> rows;
        for (std::uint32_t y = 0; y < image.height; ++y) {
            std::string row(image.width, '0');
            for (std::uint32_t x = 0; x < image.width; ++x)
                if (pixels[y * image.width + x] == 0)
                    row[x] = '1';
            rows.push_back(std::move(row));
        }
        return rows;
    }

    platform::dot_bitmap kept;
};

// The shipped example in both polarities: the tags, a strip a band, and the
// dots of picture.dat; the kept bits show them too.
TEST_F(tiff_test, the_example_as_tiff_holds_picture_dat_s_dots)
{
    for (bool negative : {false, true}) {
        SCOPED_TRACE(negative ? "negative" : "positive");
        // Loads add to global state, so the second polarity needs a fresh start or it would plot
        // the example on top of itself.
        reset_state();
        SetUp();
        load_example();
        plot_all(negative);
        EXPECT_EQ(kept_against_picture(kept), "");

        const tiff_contents t = read_tiff(*p.files.get("plot.tif"));
        ASSERT_TRUE(t.opened);
        EXPECT_EQ(t.width, static_cast<std::uint32_t>(device::plot_line_length));
        EXPECT_EQ(t.height, static_cast<std::uint32_t>(kept.height));
        EXPECT_EQ(t.bits, 1);
        EXPECT_EQ(t.samples, 1);
        EXPECT_EQ(t.compression, COMPRESSION_CCITTFAX4);
        // With this photometric a 0 bit is white, which is why a '1' in the rows read back stands
        // for a marked dot below.
        EXPECT_EQ(t.photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(t.unit, RESUNIT_INCH);
        EXPECT_FLOAT_EQ(t.x_resolution, 1000);
        EXPECT_FLOAT_EQ(t.y_resolution, 1000);
        EXPECT_EQ(t.rows_per_strip, static_cast<std::uint32_t>(device::mils_per_band));
        // The product equals the height only when the last strip is full too, so the plot has to
        // be a whole number of bands high.
        EXPECT_EQ(t.strips * t.rows_per_strip, t.height) << "a strip a band";

        const auto lines = testing_support::lines_of(*p.files.get("picture.dat"));
        // The first line of picture.dat is a header, so row r of the TIFF is compared with line r
        // + 1.
        ASSERT_EQ(t.rows.size(), lines.size() - 1);
        // The picture may show fewer columns than the TIFF holds, so the comparison stops at the
        // picture's width.
        const std::size_t shown = raster::picture_width(raster::frame_of_set_up());
        std::size_t marked = 0;
        for (std::size_t r = 0; r < t.rows.size(); ++r)
            for (std::size_t c = 0; c < shown; ++c) {
                const bool dot = lines[r + 1][c] == '*';
                marked += dot;
                ASSERT_EQ(t.rows[r][c] == '1', dot) << "row " << r << " dot " << c;
            }
        // Two blank images would agree as well; this makes sure that real dots were compared.
        EXPECT_GT(marked, 1000u);
    }
}

// Wider than picture.dat shows: the TIFF has the whole line, as the PNG.
TEST_F(tiff_test, a_plot_wider_than_the_picture_matches_the_png)
{
    define_aperture(shape_round, 10, 9, 9, 0);
    gerber::create_flash(100, 100, 10);
    gerber::create_flash(16000, 150, 10);
    gerber::create_draw(100, 200, 16050, 230, 10);
    // Bands of 20 lines instead of the default make the strip count follow the plan: kept.height /
    // 20 below.
    plan(20);
    plot_all();
    ASSERT_GT(device::plot_line_length, raster::picture_columns);
    const tiff_contents t = read_tiff(*p.files.get("plot.tif"));
    ASSERT_TRUE(t.opened);
    EXPECT_EQ(t.strips, static_cast<std::uint32_t>(kept.height / 20));
    const std::vector<std::string> png = png_rows(*p.files.get("plot.png"));
    ASSERT_EQ(t.rows.size(), png.size());
    EXPECT_TRUE(t.rows == png);
    bool right_side = false;
    for (int y = 0; y < kept.height; ++y)
        right_side = right_side || kept.dot(16000 - kept.x0, y);
    EXPECT_TRUE(right_side) << "the kept bits hold the right side too";
}

// The loupe's Save as TIFF and Save as PNG write what the plot wrote.
TEST_F(tiff_test, the_kept_bits_save_as_the_plot_wrote)
{
    for (bool negative : {false, true}) {
        reset_state();
        SetUp();
        load_example();
        plot_all(negative);
        // save_raster returns an error that tests false on success. The comparison below is of
        // whole files, byte for byte, so tags and compression must agree as well as the dots.
        ASSERT_FALSE(raster::save_raster(kept, "saved.tif", platform::raster_format::tiff));
        ASSERT_FALSE(raster::save_raster(kept, "saved.png", platform::raster_format::png));
        EXPECT_TRUE(*p.files.get("saved.tif") == *p.files.get("plot.tif"));
        EXPECT_TRUE(*p.files.get("saved.png") == *p.files.get("plot.png"));
    }
}

// A TIFF that cannot be written names the file and leaves none.
TEST_F(tiff_test, a_tiff_that_cannot_be_written_names_the_file)
{
    load_example();
    plot_all();
    // The two limits stop the write at different points; in both cases the error must carry the
    // path, and the partly written file must be gone.
    for (std::size_t limit : {std::size_t{4}, std::size_t{1000}}) {
        p.files.fail_writes_after(limit);
        const platform::file_error full = raster::save_raster(kept, "full.tif", platform::raster_format::tiff);
        EXPECT_EQ(full.number, 28) << limit;
        EXPECT_EQ(full.path, "full.tif");
        EXPECT_EQ(p.files.get("full.tif"), nullptr);
    }
    // Lifting the limit first means that the next failure can come only from the denied file.
    p.files.fail_writes_after(SIZE_MAX);
    p.files.deny("denied.tif");
    const platform::file_error denied = raster::save_raster(kept, "denied.tif", platform::raster_format::tiff);
    EXPECT_EQ(denied.number, 5);
    EXPECT_EQ(denied.path, "denied.tif");
}

}  // namespace
