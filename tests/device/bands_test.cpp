/*
 * Checks how a plot's extents become raster bands: line length, offsets, lines per band and the
 * memory for two bands of lines. Each test sets the global plot extents, calls setup_bands and
 * then compares the band globals, the test heap and the transcript of what was written. The
 * globals and the allocated lines outlast a call, so a repeated set-up must release the earlier
 * lines, and a refused one must leave none. Further tests cover the hex writer, failed allocations
 * and the wait on a band.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "support/test_platform.h"

namespace {

using namespace device;
using testing_support::kavrolex_test;
using testing_support::lines_of;

class bands_test : public kavrolex_test {
protected:
    // Must come before setup_bands, which takes its box from this global and not from arguments.
    void set_extents(std::int32_t x_min, std::int32_t x_max, std::int32_t y_min, std::int32_t y_max)
    {
        gerber::plot_extents = {x_min, x_max, y_min, y_max};
    }
    // Builds the expected VDS part of the report. The values are passed as the hex digits to be
    // printed, in the order of the report, which differs from the order of the registers.
    std::string vds_lines(const char* version, const char* prod, const char* rev, const char* high, const char* low,
                          const char* flags, const char* status)
    {
        return std::string("VDS block - maj, min = ") + version + "\n    Prod #, rev      = " + prod + "    " + rev +
               "\n    Max DMA buf Size (hex)= " + high + "    " + low + "\n    Flags/error stat = " + flags + "    " +
               status + "\n";
    }
};

TEST_F(bands_test, geometry_and_report_for_a_small_plot)
{
    // A margin of 250 is added on each side: the length is 5000 - 1000 + 500 = 4500, the X offset
    // 1000 - 250 = 750 and the Y offset 6000 + 250 = 6250. Two bands of 100 lines of 4500 bytes
    // make the 900000 bytes in 200 blocks.
    set_extents(1000, 5000, 2000, 6000);
    setup_bands();
    EXPECT_EQ(take_transcript(), std::string(" Plot line length is 4500\n"
                                             " X, Y offsets =      750    6250\n"
                                             "There will be 100 lines per rasterizing band.\n"
                                             "This equals 100 mils per rasterizing band.\n"
                                             " WARNING - VDS not operating !\n") +
                                     vds_lines("0000", "0000", "0000", "0000", "0000", "0000", "FFFF") +
                                     "Allocating 900000 Bytes rasterizer band memory now.\n"
                                     "heap memory available 2147483647\n"
                                     "largest heap chunk available 2147483647\n");
    EXPECT_EQ(plot_line_length, 4500);
    EXPECT_EQ(x_offset, 750);
    EXPECT_EQ(y_offset, 6250);
    EXPECT_EQ(mils_per_band, 100);
    EXPECT_EQ(p.heap.blocks(), 200u);
    EXPECT_EQ(p.heap.in_use(), 900000u);
    EXPECT_TRUE(bands_complete());
    EXPECT_EQ(band1_array[100], nullptr) << "the 101st entry stays unused";
}

TEST_F(bands_test, wide_plots_get_fewer_lines_without_16_bit_overflow)
{
    struct case_t {
        std::int32_t span;
        std::int16_t length, lines;
        const char* allocating;
    };
    // In each case one more line would take a band past 1200000 bytes. For a length of 15500, 77
    // lines need 1193500 bytes and 78 would need 1209000. The totals printed are for both bands
    // and are far beyond 16 bits.
    const case_t cases[] = {
        {15000, 15500, 77, "Allocating 2387000 Bytes rasterizer band memory now."},
        {16000, 16500, 72, "Allocating 2376000 Bytes rasterizer band memory now."},
        {32267, 32767, 36, "Allocating 2359224 Bytes rasterizer band memory now."},
    };
    for (const case_t& c : cases) {
        set_extents(0, c.span, 0, 100);
        setup_bands();
        EXPECT_EQ(plot_line_length, c.length);
        EXPECT_EQ(lines_per_band, c.lines);
        auto lines = lines_of(take_transcript());
        EXPECT_EQ(lines[2], "There will be " + std::to_string(c.lines) + " lines per rasterizing band.");
        EXPECT_EQ(lines[9], c.allocating);
    }
    // These are the last case's two bands of 36 lines. Had nothing been given back, 154 + 144 + 72
    // = 370 blocks would remain.
    EXPECT_EQ(p.heap.blocks(), 72u) << "each set-up gives back the lines of the one before";
}

TEST_F(bands_test, a_present_vds_reports_its_fields)
{
    // Declared before the scoped services, and so destroyed after them, because the installed
    // table holds a pointer to it.
    platform::fixed_vds vds(true, platform::vds_registers{0x0100, 0x1A2B, 0x000F, 0x8000, 0x0001, 0xFFFE, false});
    // A copy of the current services with only the VDS replaced, so the transcript and the heap go
    // on working as in the other tests.
    platform::services with_vds = platform::installed();
    with_vds.vds_service = &vds;
    platform::scoped_services installed(with_vds);
    set_extents(0, 100, 0, 100);
    setup_bands();
    auto text = take_transcript();
    EXPECT_EQ(text.find("WARNING"), std::string::npos);
    EXPECT_NE(text.find(vds_lines("0100", "1A2B", "000F", "0001", "FFFE", "8000", "0000")), std::string::npos) << text;
}

TEST_F(bands_test, write_hex_writes_the_lowest_digits)
{
    write_hex(0x1A2B, 4);
    write_hex(0x000F, 4);
    // Zero digits write nothing, so this call leaves no trace in the expected text.
    write_hex(0x1234, 0);
    // With four digits the upper half of the value is dropped; the next call shows all eight.
    write_hex(0xFFFFABCD, 4);
    write_hex(0xFFFFABCD, 8);
    EXPECT_EQ(take_transcript(), "1A2B000FABCDFFFFABCD");
}

TEST_F(bands_test, failed_line_allocations_are_reported_each_with_a_shut_down)
{
    p.card.preset(0x302, 0x11);
    set_extents(0, 100, 0, 100);
    // The length is 100 + 500 = 600, so the budget is used up exactly by the 100 lines of band 1.
    p.heap.set_budget(100 * 600);  // band 1 fits, band 2 does not
    setup_bands();
    auto lines = lines_of(take_transcript());
    // Ten lines of report come first, then five for each failed line, then the two heap lines. A
    // failure does not end the set-up: all 100 lines of band 2 are tried and reported.
    ASSERT_EQ(lines.size(), 10u + 100u * 5u + 2u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(lines[10 + 5 * i], "getmem(band2_array[" + std::to_string(i) + "] failed.");
        EXPECT_EQ(lines[11 + 5 * i], "write_control sends 0 to a reg.");
    }
    EXPECT_FALSE(bands_complete());
}

TEST_F(bands_test, plots_that_cannot_be_rastered_in_16_bits_are_refused)
{
    struct case_t {
        gerber::extents e;
        const char* why;
    };
    // The margins decide these: a span of 32268 gives 32768, one more than fits, and an X of
    // -32600 less 250 falls below -32768. A Y of 32500 plus 250 still fits, but the 99 further
    // lines of a band would not.
    const case_t cases[] = {
        {gerber::empty_box, "No flashes or draws to rasterize."},
        {{0, 32268, 0, 10}, "Plot line length 32768 exceeds 32767 dots."},
        {{0, 10, -20000, 12268}, "Plot height 32768 exceeds 32767 lines."},
        {{-32600, -32000, 0, 10}, "Plot extents too close to the coordinate limits to rasterize."},
        {{0, 10, 32000, 32500}, "Plot extents too close to the coordinate limits to rasterize."},
        {{0, 10, -32500, -32000}, "Plot extents too close to the coordinate limits to rasterize."},
    };
    // A good set-up first, so that the first refusal has lines to give back.
    set_extents(0, 100, 0, 100);
    setup_bands();
    for (const case_t& c : cases) {
        // Drops the report of the set-up before, so that the refusal must be the only text.
        take_transcript();
        gerber::plot_extents = c.e;
        setup_bands();
        EXPECT_EQ(take_transcript(), std::string(c.why) + "\n");
        EXPECT_EQ(band_refusal, c.why);
        EXPECT_EQ(lines_per_band, 0);
        EXPECT_EQ(p.heap.blocks(), 0u) << "nothing allocated, the earlier lines given back";
        EXPECT_FALSE(bands_complete());
    }
    // The widest and tallest box that still fits, against the low X and the
    // high Y limit: offsets, line ends and band bases all stay in 16 bits.
    set_extents(-32518, -251, 151, 32418);
    setup_bands();
    EXPECT_TRUE(bands_complete());
    // -32518 - 250 is exactly the lowest 16-bit value.
    EXPECT_EQ(x_offset, -32768);
    // The span of 32267 gives a length of 32767 and thus 36 lines per band, so this is 32418 + 250
    // + 36 - 1 = 32703.
    EXPECT_EQ(y_offset + mils_per_band - 1, 32703);
}

TEST_F(bands_test, wait_on_band_writes_its_line_and_returns)
{
    wait_on_band(2);
    EXPECT_EQ(take_transcript(), "Waiting on band 2 to finish plotting.\n");
    // The wait must throw here rather than loop for ever.
    band_done = false;  // as before init_proc: nothing would ever set it
    EXPECT_THROW(wait_on_band(1), std::logic_error);
    // The flag is global, so it is set again for the tests that follow in the same process.
    band_done = true;
}

}  // namespace
