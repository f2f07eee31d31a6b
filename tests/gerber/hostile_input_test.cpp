// Inputs no plotter file would hold: the reader reads to the end, keeps no
// buffer that grows with a line, and holds nothing but the records it made.
#include <random>

#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "gerber/plot_lists.h"
#include "support/test_platform.h"

namespace {

using testing_support::kavrolex_test;

class hostile_gerber : public kavrolex_test {
protected:
    void SetUp() override
    {
        kavrolex_test::SetUp();
        apertures::define_aperture(apertures::shape_round, 10, 5, 5, 0);
        take_transcript();
        aperture_bytes = p.heap.in_use();
    }
    // Besides the aperture and its bitmap, the heap holds the records' blocks
    // and nothing else: each block at most twice the records before it.
    void expect_only_records_held() const
    {
        const gerber::counters& c = gerber::plot_counters;
        const std::size_t draws = static_cast<std::size_t>(c.point_draws + c.vertical_draws + c.horizontal_draws +
                                                           c.diagonal_draws);
        const std::size_t records = static_cast<std::size_t>(c.flashes) * sizeof(gerber::flash_rec) +
                                    draws * sizeof(gerber::draw_rec);
        const std::size_t held = p.heap.in_use() - aperture_bytes;
        EXPECT_GE(held, records);
        EXPECT_LE(held, 2 * records + 2 * 4096);
    }
    std::size_t aperture_bytes = 0;
};

TEST_F(hostile_gerber, two_million_lines_read_in_one_pass)
{
    std::string file = "%FSLAX23Y23*%\r\nD10*\r\n";
    for (int i = 2; i < 2000000; ++i)
        file += i % 100 ? "M02*\n" : "X" + std::to_string(i % 5000) + "Y" + std::to_string(i % 3000) + "D03*\n";
    EXPECT_EQ(load_gerber(file), 2000000);
    EXPECT_EQ(gerber::plot_counters.flashes, 19999);  // every hundredth line
    expect_only_records_held();
}

TEST_F(hostile_gerber, a_line_of_ten_megabytes_is_one_line)
{
    EXPECT_EQ(load_gerber("M" + std::string(10 << 20, 'Z')), 1);
    EXPECT_EQ(load_gerber("D10*\r\nX" + std::string(10 << 20, '7') + "D03*\r\nX5Y5D03*"), 3);
    EXPECT_EQ(take_transcript(),
              " Gerber numeric format, X 0    Y 0\n"
              "Coordinate out of range in line 2 of Gerber file.\n"
              " Gerber numeric format, X 0    Y 0\n");
    EXPECT_EQ(plot_lists(), "F 5 5 D10\n");
}

TEST_F(hostile_gerber, binary_noise_reads_to_the_end)
{
    std::mt19937 rng(7);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    noise.erase(std::remove(noise.begin(), noise.end(), '\x1a'), noise.end());  // byte 26 would end it early
    const std::size_t line_ends =
        static_cast<std::size_t>(std::count(noise.begin(), noise.end(), '\n') + std::count(noise.begin(), noise.end(), '\r'));
    const std::int32_t lines = load_gerber(noise);
    EXPECT_GT(static_cast<std::size_t>(lines), line_ends / 2);  // CR LF pairs count once
    EXPECT_LE(static_cast<std::size_t>(lines), line_ends + 1);
    expect_only_records_held();
}

}  // namespace
