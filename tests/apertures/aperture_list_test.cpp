/*
 * Feeds aperture lists as text to load_apertures() and checks three results: the count it returns,
 * the messages in the transcript and the apertures left in the table. The count is of lines read,
 * blank and rejected ones included, not of apertures defined. The table outlives a load, so tests
 * that load unrelated lists call reset_state() in between; otherwise a repeated D-code would be
 * reported as reused.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "apertures/aperture_list.h"
#include "apertures/aperture_table.h"
#include "support/test_platform.h"

namespace {

using namespace apertures;
using testing_support::kavrolex_test;

class aperture_list_test : public kavrolex_test {
protected:
    // The D-codes defined, in order, as "D10 C 50x50/0".
    std::string defined()
    {
        std::string all;
        // The shape's value picks its letter from "CEORMT", so 0 shows as C and 5 as T. Empty
        // table entries are skipped.
        for (const aperture_rec* a : aperture_table)
            if (a)
                all += "D" + std::to_string(a->d_code) + " " + "CEORMT"[a->shape] + " " + std::to_string(a->size1) +
                       "x" + std::to_string(a->size2) + "/" + std::to_string(a->size3) + "\n";
        return all;
    }
};

TEST_F(aperture_list_test, a_well_formed_list_defines_every_line)
{
    std::string list;
    for (int d = 10; d <= 21; ++d)
        list += "D" + std::to_string(d) + " C 50 50 0 F\r\n";
    EXPECT_EQ(load_apertures(list), 12);
    EXPECT_EQ(take_transcript(), "");
    for (int d = 10; d <= 21; ++d)
        EXPECT_NE(aperture_table[static_cast<std::size_t>(d)], nullptr);
}

TEST_F(aperture_list_test, every_line_end_defines_the_same_apertures)
{
    // The lines also vary the spelling: a leading blank, lower case, a whole word for the shape,
    // and S, which is stored as a rectangle and so shows as R.
    const std::string lines[] = {"D10 C 50 50 0 F", " d11 circle 30 30 12 d", "D12 S 20 10 0 B", "D13 t 40 30 4 F"};
    const char* ends[] = {"\r\n", "\n", "\r"};
    std::string expected;
    for (const char* end : ends) {
        for (bool final_end : {true, false}) {
            std::string list;
            for (const std::string& l : lines)
                list += l + end;
            // Takes off the last line end by its own length, two bytes for "\r\n" and one for the
            // others.
            if (!final_end)
                list.resize(list.size() - std::strlen(end));
            reset_state();
            EXPECT_EQ(load_apertures(list), 4) << "line end " << testing::PrintToString(end);
            EXPECT_EQ(take_transcript(), "");
            // The first of the six runs sets the pattern for the rest; the literal after the loops
            // then catches a result that is wrong in the same way for all of them.
            if (expected.empty())
                expected = defined();
            EXPECT_EQ(defined(), expected) << testing::PrintToString(end) << " final end " << final_end;
        }
    }
    EXPECT_EQ(expected, "D10 C 50x50/0\nD11 C 30x30/12\nD12 R 20x10/0\nD13 T 40x30/4\n");
}

TEST_F(aperture_list_test, faults_are_reported_byte_for_byte)
{
    struct case_t {
        const char* list;
        const char* transcript;
        const char* defined;
        std::int32_t count;
    };
    // A reported line may still define its aperture: X10 gets a message and yet becomes D10. A
    // lone "-" is reported and yields -3, which equals '-' (45) minus '0' (48). In "5x5" the x
    // ends the first number, and a reused D-code keeps its first definition.
    const case_t cases[] = {
        {"D05 C 50 50 0 F\r\nD10 C 5 5 0 F\r\n", "Bad D-code number 5 in line 1 of Aperture List.\n", "D10 C 5x5/0\n", 2},
        {"X10 C 50 50 0 F\r\n", "Bad D-code char >X< in first char pos of line 1 of aperture list.\n",
         "D10 C 50x50/0\n", 1},
        {"D10 Q 50 50 0 F\r\n", "Bad aperture type >Q< in line 1 of aperture list.\n", "", 1},
        {"D10 C 50 50 0 X\r\n", "Bad flash/draw code X in line 1 of aperture list.\n", "", 1},
        {"D10 C 50 50 -5 F\r\n", "", "D10 C 50x50/-5\n", 1},
        {"D10 C 50 50 +5 F\r\n", "", "D10 C 50x50/5\n", 1},
        {"D10 C 50 50 - F\r\n", "error in getnum, char =\"-\"\n", "D10 C 50x50/-3\n", 1},
        {"D10 C 5x5 0 F\r\n", "", "D10 C 5x5/0\n", 1},
        {"D100 C 5 5 0 F\r\nD11 R 2 2 0 F", "Bad D-code number 100 in line 1 of Aperture List.\n", "D11 R 2x2/0\n", 2},
        {"D10 C 5 5 0 F\r\nD10 R 2 2 0 F\r\n", "trying to reuse aperture # D10\n", "D10 C 5x5/0\n", 2},
        {"D1\t C 5 5 0 F\r\n", "Bad D-code number 1 in line 1 of Aperture List.\n", "", 1},
    };
    for (const case_t& c : cases) {
        reset_state();
        EXPECT_EQ(load_apertures(c.list), c.count) << c.list;
        EXPECT_EQ(take_transcript(), c.transcript) << c.list;
        EXPECT_EQ(defined(), c.defined) << c.list;
    }
}

TEST_F(aperture_list_test, a_line_that_ends_early_reports_one_letter_and_the_next_line_is_read)
{
    struct case_t {
        const char* list;
        const char* transcript;
    };
    // Control characters show as a caret and the character 64 higher, so 13 is ^M and 10 is ^J.
    // The first line stops at a different place in these cases, yet gives a single message even
    // where several fields are missing. D11 must still load, and the count of 2 shows that the
    // line end is neither skipped past nor counted twice.
    const case_t cases[] = {
        {"D10 C 50 50 0\r\nD11 C 5 5 0 F\r\n", "Bad flash/draw code ^M in line 1 of aperture list.\n"},
        {"D10 C 50 50 0\nD11 C 5 5 0 F\n", "Bad flash/draw code ^J in line 1 of aperture list.\n"},
        {"D10 C 50 50 0 \rD11 C 5 5 0 F\r", "Bad flash/draw code ^M in line 1 of aperture list.\n"},
        {"D10\r\nD11 C 5 5 0 F\r\n", "Bad aperture type >^M< in line 1 of aperture list.\n"},
        {"D10 C\r\nD11 C 5 5 0 F\r\n", "Bad flash/draw code ^M in line 1 of aperture list.\n"},
        {"D10 C 50\nD11 C 5 5 0 F", "Bad flash/draw code ^J in line 1 of aperture list.\n"},
        {"D\r\nD11 C 5 5 0 F\r\n", "Bad D-code number 0 in line 1 of Aperture List.\n"},
    };
    for (const case_t& c : cases) {
        reset_state();
        EXPECT_EQ(load_apertures(c.list), 2) << testing::PrintToString(c.list);
        EXPECT_EQ(take_transcript(), c.transcript) << testing::PrintToString(c.list);
        EXPECT_EQ(defined(), "D11 C 5x5/0\n") << testing::PrintToString(c.list);
    }
}

TEST_F(aperture_list_test, the_end_of_the_file_where_a_letter_should_stand_shows_as_ctrl_z)
{
    EXPECT_EQ(load_apertures("D11 C 5 5 0 F\r\nD10 C 50 50 0"), 2);
    EXPECT_EQ(take_transcript(), "Bad flash/draw code ^Z in line 2 of aperture list.\n");
    reset_state();
    // The literal is split because a hex escape takes in as many hex digits as follow; unsplit,
    // the D, 1 and 3 of D13 would join \x1A.
    EXPECT_EQ(load_apertures("D10 C 50 50 0 F\r\nD12\x1A" "D13 C 1 1 0 F\r\n"), 2);
    EXPECT_EQ(take_transcript(), "Bad aperture type >^Z< in line 2 of aperture list.\n");
    EXPECT_EQ(defined(), "D10 C 50x50/0\n") << "byte 26 ends the file";
}

TEST_F(aperture_list_test, blank_lines_count_and_define_nothing)
{
    // Six lines: two blank, D10, one blank, D11, and the two closing blanks, which count although
    // no line end follows them.
    EXPECT_EQ(load_apertures("\r\n   \r\nD10 C 5 5 0 F\n\nD11 C 3 3 0 F\r\n  "), 6);
    EXPECT_EQ(take_transcript(), "");
    EXPECT_EQ(defined(), "D10 C 5x5/0\nD11 C 3x3/0\n");
    reset_state();
    EXPECT_EQ(load_apertures(""), 0);
}

TEST_F(aperture_list_test, a_number_that_ends_the_file_keeps_its_last_digit)
{
    // The message tells that 12 was read whole: with the last digit lost, the list would fail as
    // D-code number 1 instead.
    EXPECT_EQ(load_apertures("D10 C 50 50 0 F\r\nD12"), 2);
    EXPECT_EQ(take_transcript(), "Bad aperture type >^Z< in line 2 of aperture list.\n");
    reset_state();
    EXPECT_EQ(load_apertures("D10 R 50 40 120"), 1);
    EXPECT_EQ(take_transcript(), "Bad flash/draw code ^Z in line 1 of aperture list.\n");
}

TEST_F(aperture_list_test, reading_a_list_twice_reports_every_d_code_once)
{
    const std::string list = "D10 C 5 5 0 F\r\nD11 O 7 5 0 F\r\n";
    load_apertures(list);
    // Dropped, so that the next check sees the second load's messages alone.
    take_transcript();
    const aperture_rec* first = aperture_table[10];
    EXPECT_EQ(load_apertures(list), 2);
    EXPECT_EQ(take_transcript(), "trying to reuse aperture # D10\ntrying to reuse aperture # D11\n");
    // Compares pointers, not contents: the second load must leave the first record in place, not
    // put an equal one there.
    EXPECT_EQ(aperture_table[10], first);
}

}  // namespace
