/*
 * Feeds load_apertures very long and random aperture lists, and checks its count, its messages and
 * the heap blocks left in use.
 */
#include <random>

#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "support/test_platform.h"

namespace {

using testing_support::kavrolex_test;
using testing_support::lines_of;

class hostile_aperture_list : public kavrolex_test {};

TEST_F(hostile_aperture_list, a_hundred_thousand_lines_define_each_d_code_once)
{
    std::string list;
    // 10 + i % 90 runs from D10 to D99, so from the 91st line on every definition is a reuse.
    for (int i = 0; i < 100000; ++i)
        list += "D" + std::to_string(10 + i % 90) + " C 5 5 0 F\r\n";
    // Refused lines count as read.
    EXPECT_EQ(load_apertures(list), 100000);
    EXPECT_EQ(lines_of(take_transcript()).size(), 100000u - 90u);  // one reuse line each
    EXPECT_EQ(p.heap.blocks(), 180u);                               // 90 records and their bitmaps
}

TEST_F(hostile_aperture_list, a_line_of_ten_megabytes_and_binary_noise_read_to_the_end)
{
    EXPECT_EQ(load_apertures("D10 C 5 5 0 F" + std::string(10 << 20, 'x') + "\nD11 C 3 3 0 F"), 2);
    EXPECT_EQ(take_transcript(), "");
    EXPECT_NE(apertures::aperture_table[11], nullptr);

    reset_state();
    std::mt19937 rng(11);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng() % 26 + (rng() % 2 ? 0 : 27));  // never byte 26
    EXPECT_GT(load_apertures(noise), 0);
    std::size_t defined = 0;
    for (const apertures::aperture_rec* a : apertures::aperture_table)
        defined += a != nullptr;
    // Not an equality, because a record may stand without a bitmap, as one over the area limit
    // does.
    EXPECT_LE(p.heap.blocks(), 2 * defined);
}

}  // namespace
