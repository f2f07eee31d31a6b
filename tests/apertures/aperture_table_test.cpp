/*
 * Defines apertures from a shape, a D-code and three sizes, then checks the record, the bitmap and
 * the messages that each definition leaves. The records land in the shared aperture_table, indexed
 * by D-code, and the messages in a transcript that take_transcript returns and empties. D-codes
 * such as 10 to 17 come back from test to test, and a used code is refused, so a test needs a
 * table cleared beforehand. Bitmaps are compared as rows of 0 and 1 text, so a failure prints as a
 * picture.
 */
#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "support/test_platform.h"

namespace {

using namespace apertures;
using testing_support::kavrolex_test;

// The bitmap's rows from row 0 up, 1 for a set dot.
std::vector<std::string> rows_of(const aperture_rec& a)
{
    std::vector<std::string> rows;
    for (int r = 0; r < a.rows; ++r) {
        std::string row;
        // One element per dot, row after row, with size1 as the row length: in the 4 x 2
        // rectangle, row 1 column 2 is element 6.
        for (int c = 0; c < a.size1; ++c)
            row += a.bitmap[r * a.size1 + c] ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> repeat(int n, const std::string& row) { return std::vector<std::string>(n, row); }

// Puts blocks of rows one after another, so a picture with a uniform middle can be given in parts:
// 2 + 7 + 2 rows for the oval 7 x 11.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class aperture_table_test : public kavrolex_test {};

TEST_F(aperture_table_test, bitmaps_come_out_dot_for_dot)
{
    struct case_t {
        const char* name;
        std::uint8_t shape;
        std::int16_t s1, s2, s3;
        std::vector<std::string> rows;
    };
    // The first size is the width. An even circle is centred on dot size / 2: round 6 has its
    // centre at row 3, column 3 and reaches 2 dots each way, which leaves row 0 and column 0
    // clear. A hole clears the middle, 5 dots across in the round 11 case. A thermal is a ring
    // from the first size down to the second, cut by gaps as wide as the third.
    const std::vector<case_t> cases = {
        {"round 5", shape_round, 5, 5, 0, {"01110", "11111", "11111", "11111", "01110"}},
        {"round 3 is not symmetric", shape_round, 3, 3, 0, {"111", "111", "010"}},
        {"round 6, even size", shape_round, 6, 6, 0,
         {"000000", "001110", "011111", "011111", "011111", "001110"}},
        {"round 11 with hole 5", shape_round, 11, 11, 5,
         {"00011111000", "00111111100", "01111111110", "01110001110", "11100000111", "11100000111",
          "11100000111", "01110001110", "01111111110", "00111111100", "00011111000"}},
        {"oval 11 x 7", shape_oval, 11, 7, 0,
         {"00111111100", "01111111110", "11111111111", "11111111111", "11111111111", "01111111110",
          "00111111100"}},
        {"oval 7 x 11", shape_oval, 7, 11, 0,
         join({{"0011100", "0111110"}, repeat(7, "1111111"), {"0111110", "0011100"}})},
        {"thermal 11 7 3", shape_thermal, 11, 7, 3,
         join({{"00010001000", "00110001100", "01110001110", "01100000110"}, repeat(3, "00000000000"),
               {"01100000110", "01110001110", "00110001100", "00010001000"}})},
        {"thermal with equal sizes is clear", shape_thermal, 9, 9, 0, repeat(9, "000000000")},
        {"rectangle 4 x 2", shape_rectangle, 4, 2, 0, {"1111", "1111"}},
        {"E with unequal sizes stays clear", shape_e, 7, 5, 0, repeat(5, "0000000")},
        {"M stays clear", shape_m, 3, 2, 0, repeat(2, "000")},
    };
    // The cases take D10 to D20, one code each, since a second definition of a code would be
    // refused.
    std::int16_t d = 10;
    for (const case_t& c : cases) {
        define_aperture(c.shape, d, c.s1, c.s2, c.s3);
        aperture_rec* a = aperture_table[static_cast<std::size_t>(d)];
        // rows_of reads through both the record and its bitmap, so a null must end the test here.
        ASSERT_NE(a, nullptr) << c.name;
        ASSERT_NE(a->bitmap, nullptr) << c.name;
        EXPECT_EQ(rows_of(*a), c.rows) << c.name;
        ++d;
    }
    // The E and M cases that stay clear are accepted in silence too.
    EXPECT_EQ(take_transcript(), "");
}

TEST_F(aperture_table_test, oval_with_equal_sizes_and_e_with_equal_sizes_are_round)
{
    define_aperture(shape_round, 10, 7, 7, 0);
    define_aperture(shape_oval, 11, 7, 7, 0);
    define_aperture(shape_e, 12, 7, 7, 0);
    // The record of an E with equal sizes says round, so the shape asked for cannot be read back
    // from it.
    EXPECT_EQ(aperture_table[12]->shape, shape_round);
    EXPECT_EQ(rows_of(*aperture_table[11]), rows_of(*aperture_table[10]));
    EXPECT_EQ(rows_of(*aperture_table[12]), rows_of(*aperture_table[10]));
}

TEST_F(aperture_table_test, record_fields_follow_the_definition)
{
    define_aperture(shape_thermal, 20, 11, 7, 3);
    const aperture_rec& t = *aperture_table[20];
    // A thermal is square on its first size: 11 rows, although the second size is 7. The halves
    // round down, 11 / 2 = 5.
    EXPECT_EQ(t.rows, 11);
    EXPECT_EQ(t.half_size, 5);
    EXPECT_EQ(t.centre_col, 5);
    EXPECT_EQ(t.centre_row, 5);
    EXPECT_EQ(t.d_code, 20);
    // Unequal sides show which size each field comes from: half_size is 10 / 2 = 5, from the
    // width, and centre_row is 40 / 2 = 20, from the height.
    define_aperture(shape_rectangle, 21, 10, 40, 0);
    const aperture_rec& r = *aperture_table[21];
    EXPECT_EQ(r.rows, 40);
    EXPECT_EQ(r.centre_row, 20);
    EXPECT_EQ(r.half_size, 5);
}

TEST_F(aperture_table_test, area_limit_holds_without_overflow)
{
    // 255 x 256 = 65280 dots still fit and 256 x 256 = 65536 do not. The product needs more than
    // 16 bits: cut to 16, 256 x 256 would come out as 0 and 32767 x 32767 as 1, and both would
    // pass.
    define_aperture(shape_rectangle, 10, 255, 256, 0);
    ASSERT_NE(aperture_table[10], nullptr);
    EXPECT_NE(aperture_table[10]->bitmap, nullptr);
    define_aperture(shape_rectangle, 11, 256, 256, 0);
    define_aperture(shape_rectangle, 12, 32767, 32767, 0);
    EXPECT_EQ(take_transcript(),
              " aperture D11 exceeds area maximum for an aperture.\n"
              " aperture D12 exceeds area maximum for an aperture.\n");
    ASSERT_NE(aperture_table[11], nullptr) << "the record stays, without a bitmap";
    EXPECT_EQ(aperture_table[11]->bitmap, nullptr);
    // The record without a bitmap still occupies D11, so even a size that fits is turned away as a
    // reuse.
    define_aperture(shape_round, 11, 5, 5, 0);
    EXPECT_EQ(take_transcript(), "trying to reuse aperture # D11\n");
}

TEST_F(aperture_table_test, reuse_keeps_the_first_definition)
{
    define_aperture(shape_round, 12, 5, 5, 0);
    aperture_rec* first = aperture_table[12];
    define_aperture(shape_rectangle, 12, 9, 9, 0);
    EXPECT_EQ(take_transcript(), "trying to reuse aperture # D12\n");
    // The same pointer as before: the refused call neither replaced the record nor, as the next
    // checks show, changed its contents.
    EXPECT_EQ(aperture_table[12], first);
    EXPECT_EQ(first->shape, shape_round);
    EXPECT_EQ(first->size1, 5);
}

TEST_F(aperture_table_test, sizes_of_zero_or_less_are_not_stored)
{
    // A bad first or second size is enough to refuse the aperture. A third size of 0 is ordinary
    // and means no hole for a round one.
    define_aperture(shape_round, 13, 0, 0, 0);
    define_aperture(shape_rectangle, 14, 10, -3, 0);
    define_aperture(shape_thermal, 15, -1, 5, 0);
    EXPECT_EQ(take_transcript(),
              " aperture D13 has a size of 0 or less.\n"
              " aperture D14 has a size of 0 or less.\n"
              " aperture D15 has a size of 0 or less.\n");
    EXPECT_EQ(aperture_table[13], nullptr);
    EXPECT_EQ(aperture_table[14], nullptr);
    // Unlike an aperture over the area limit, one refused for its size leaves no record behind, so
    // its code can be defined later.
    define_aperture(shape_round, 13, 5, 5, 0);
    EXPECT_NE(aperture_table[13], nullptr) << "the D-code stayed free";
}

TEST_F(aperture_table_test, failed_allocations_are_reported)
{
    p.heap.fail_nth(2);  // the bitmap, after the record
    define_aperture(shape_round, 16, 5, 5, 0);
    ASSERT_NE(aperture_table[16], nullptr);
    EXPECT_EQ(aperture_table[16]->bitmap, nullptr);
    // The count starts anew at this call; the two allocations asked for by D16 are not part of it.
    p.heap.fail_nth(1);  // the record itself
    define_aperture(shape_round, 17, 5, 5, 0);
    EXPECT_EQ(aperture_table[17], nullptr);
    EXPECT_EQ(take_transcript(),
              " aperture D16 failed to allocate bitmap memory.\n"
              " aperture D17 failed to allocate record memory.\n");
}

TEST_F(aperture_table_test, usable_apertures_lie_in_0_to_99_and_are_defined)
{
    define_aperture(shape_round, 10, 5, 5, 0);
    EXPECT_NE(usable_aperture(10), nullptr);
    // 9 is in range but undefined. 100 and -1 are out of range, and -1 would index outside the
    // table if it were looked up.
    EXPECT_EQ(usable_aperture(9), nullptr);
    EXPECT_EQ(usable_aperture(100), nullptr);
    EXPECT_EQ(usable_aperture(-1), nullptr);
}

TEST_F(aperture_table_test, large_circles_stay_inside_their_bitmap)
{
    // The largest round aperture the area limit allows, and a hole as large
    // as the aperture: the row generator's spans are clipped to the bitmap.
    define_aperture(shape_round, 10, 255, 255, 255);
    define_aperture(shape_oval, 11, 255, 100, 0);
    define_aperture(shape_oval, 12, 100, 255, 0);
    // The gap of 300 is wider than the whole aperture of 255, so its edges fall outside the bitmap
    // on both sides.
    define_aperture(shape_thermal, 13, 255, 200, 300);
    for (int d = 10; d <= 13; ++d)
        ASSERT_NE(aperture_table[static_cast<std::size_t>(d)]->bitmap, nullptr);
    auto rows = rows_of(*aperture_table[11]);
    // r = 50 is even and drops to 49: the middle row spans the centre +- 126.
    EXPECT_EQ(rows[50], "0" + std::string(253, '1') + "0");
}

}  // namespace
