/*
 * Feeds Gerber texts to load_gerber and compares the returned line count, the flash and draw lists
 * as text, and the printed messages. The table tests call reset_state and define the apertures
 * again before each case, because lists and counters otherwise build up from one load to the next.
 * The number format and the chosen pen do not carry over: each load starts without them.
 */
#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "gerber/plot_lists.h"
#include "support/test_platform.h"

namespace {

using namespace gerber;
using testing_support::kavrolex_test;

const std::string format_lines = "X format is 23\na is 2\nx_fmt_rt is 3\ny_fmt_rt is 3\n";

class gerber_reader_test : public kavrolex_test {
protected:
    void SetUp() override
    {
        kavrolex_test::SetUp();
        define_apertures();
    }
    void define_apertures()
    {
        // D10 has size 10, so the last number of its draws could be taken for the D-code; D11 with
        // size 4 shows that it is the size.
        apertures::define_aperture(apertures::shape_round, 10, 10, 10, 0);
        apertures::define_aperture(apertures::shape_round, 11, 4, 4, 0);
        take_transcript();
    }
    // Reads the lines after a three-decimal format line; the transcript less
    // the format lines and the closing line.
    std::string read(const std::string& lines)
    {
        std::string file = "%FSLAX23Y23*%\r\n" + lines;
        last_count = load_gerber(file);
        std::string text = take_transcript();
        EXPECT_TRUE(text.starts_with(format_lines)) << text;
        const std::string closing = " Gerber numeric format, X 23    Y 23\n";
        EXPECT_TRUE(text.ends_with(closing)) << text;
        return text.substr(format_lines.size(), text.size() - format_lines.size() - closing.size());
    }
    std::int32_t last_count = 0;
};

TEST_F(gerber_reader_test, the_dialect_gives_the_stated_flashes_draws_and_lines)
{
    struct case_t {
        const char* lines;
        const char* lists;
        const char* transcript;
    };
    // A missing X or Y keeps its old value. A flash does not move the start of the next draw:
    // after X100Y100D02 and a flash at 500 500, the draw still starts at 100 100. D11 on a line
    // with both X and Y changes the pen; with X alone it is reported and the pen stays. A line
    // with an out-of-range number is dropped whole: X300Y-40000D01 leaves X at 100 for the later
    // D03. Lines starting with a blank, M or N are skipped silently, while G and S are reported.
    const case_t cases[] = {
        {"D10*\r\nX1000Y2000D02*\r\nX1500D01*\r\n", "D 1000 2000 1500 2000 10\n", ""},
        {"X100Y100D02*\r\nD10*\r\nX500Y500D03*\r\nX900Y500D01*\r\n", "F 500 500 D10\nD 100 100 900 500 10\n", ""},
        {"D10*\r\nX1500Y2000D02*\r\nY2500D01*\r\n", "D 1500 2000 1500 2500 10\n", ""},
        {"D10*\r\nX1500Y2000D02*\r\nX1800Y2000*\r\nD01*\r\n", "D 1500 2000 1800 2000 10\n", ""},
        {"D10*\r\nX100Y100D11*\r\nX200Y100D01*\r\n", "D 0 0 200 100 4\n", ""},
        {"D10*\r\nX100D11*\r\nX200D01*\r\n", "D 0 0 200 0 10\n", "unexpected pen change in coordinate line # 3\n"},
        {"D10*\r\nY100D12*\r\nD03*\r\n", "F 0 100 D10\n", "unexpected pen change in coordinate line # 3\n"},
        {"D10*\r\nD120*\r\nD03*\r\n", "F 0 0 D10\n",
         "Specified aperture number 120 too high in line 3 of Gerber file.\n"},
        {"D10*\r\nX10Y10D120*\r\n", "",
         "Specified aperture number 120 too high in line 3 of Gerber file.\n"},
        {"D10*\r\nG01X100Y100D01*\r\nD01*\r\n", "D 0 0 0 0 10\n", " Don't know what to do with G\n"},
        {"S1*\r\ns\r\n", "", " Don't know what to do with S\n Don't know what to do with S\n"},
        {"D10*\r\n X100Y100D03*\r\nM02*\r\nN5X1D03*\r\nD03*\r\n", "F 0 0 D10\n", ""},
        {"D03*\r\n", "", "Undefined or Bad aperture # 0 in create_flash.\n"},
        {"D10*\r\nX-500Y-300D03*\r\nX+20Y-0D01*\r\n", "F -500 -300 D10\nD 0 0 20 0 10\n", ""},
        {"D10*\r\nX100Y200D02*\r\nX40000Y300D01*\r\nX200D03*\r\n", "F 200 200 D10\n",
         "Coordinate out of range in line 4 of Gerber file.\n"},
        {"D10*\r\nX100Y200D02*\r\nX300Y-40000D01*\r\nD03*\r\n", "F 100 200 D10\n",
         "Coordinate out of range in line 4 of Gerber file.\n"},
        {"D10*\r\nX1D02*\r\nX1D03*\r\nD01*", "F 1 0 D10\nD 1 0 1 0 10\n", ""},
    };
    for (const case_t& c : cases) {
        reset_state();
        define_apertures();
        EXPECT_EQ(read(c.lines), c.transcript) << testing::PrintToString(c.lines);
        EXPECT_EQ(plot_lists(), c.lists) << testing::PrintToString(c.lines);
    }
}

TEST_F(gerber_reader_test, format_statements_set_the_scaling)
{
    struct case_t {
        const char* format;
        const char* lines;
        const char* lists;
    };
    // Numbers are brought to three decimals: with 4 right-hand digits 123456 becomes 12345, with 2
    // digits 1234 becomes 12340. Division cuts toward zero, so -1234567 with 6 digits gives -1234,
    // not -1235. With 7 digits or 1, or without a format line, numbers stay as they are. X and Y
    // are scaled separately.
    const case_t cases[] = {
        {"%FSLAX24Y24*%", "D10*\r\nX123456Y123456D03*\r\nY246913D03*\r\n", "F 12345 12345 D10\nF 12345 24691 D10\n"},
        {"%FSLAX25Y25*%", "D10*\r\nX123456Y123456D03*\r\n", "F 1234 1234 D10\n"},
        {"%FSLAX26Y26*%", "D10*\r\nX1234567Y-1234567D03*\r\n", "F 1234 -1234 D10\n"},
        {"%FSLAX22Y22*%", "D10*\r\nX1234Y1234D03*\r\n", "F 12340 12340 D10\n"},
        {"%FSLAX27Y21*%", "D10*\r\nX1234Y1234D03*\r\n", "F 1234 1234 D10\n"},
        {"", "D10*\r\nX1234Y1234D03*\r\n", "F 1234 1234 D10\n"},
        {"%FSLAX24*%\r\n%y22*%", "D10*\r\nX123456Y1234D03*\r\n", "F 12345 12340 D10\n"},
    };
    for (const case_t& c : cases) {
        reset_state();
        define_apertures();
        load_gerber(std::string(c.format) + "\r\n" + c.lines);
        EXPECT_EQ(plot_lists(), c.lists) << c.format;
    }
}

TEST_F(gerber_reader_test, setup_lines_report_what_they_do_not_know)
{
    // Each unknown letter gets its own message, and its line still counts. The y25 line changes Y
    // alone, so the closing line shows 23 and 25.
    EXPECT_EQ(load_gerber("%FSLAX23Y23*%\r\n%MOIN*%\r\n%y25*%\r\n"), 3);
    EXPECT_EQ(take_transcript(), format_lines +
                                     "Unknown character in Gerber setup line, M\n"
                                     "Unknown character in Gerber setup line, O\n"
                                     "Unknown character in Gerber setup line, I\n"
                                     "Unknown character in Gerber setup line, N\n"
                                     "y_fmt_rt is 5\n"
                                     " Gerber numeric format, X 23    Y 25\n");
    // A line starting with * is read as a setup line too, and the tab is printed as ^I.
    EXPECT_EQ(load_gerber("*\t\r\n"), 1);
    EXPECT_EQ(take_transcript(), "Unknown character in Gerber setup line, ^I\n Gerber numeric format, X 0    Y 0\n");
}

TEST_F(gerber_reader_test, lines_are_counted_whatever_their_line_ends)
{
    std::string file;
    for (int i = 0; i < 250; ++i)
        file += i % 2 ? "M02*\r\n" : "M02*\n";
    EXPECT_EQ(load_gerber(file), 250);
    EXPECT_EQ(load_gerber(""), 0);
    EXPECT_EQ(take_transcript(), " Gerber numeric format, X 0    Y 0\n Gerber numeric format, X 0    Y 0\n");
    // An empty line is one line and does not hide the next one.
    EXPECT_EQ(load_gerber("D10*\r\n\r\nX5Y5D03*\n\nX6D03*\rX7D03*"), 6);
    EXPECT_EQ(plot_lists(), "F 5 5 D10\nF 6 5 D10\nF 7 5 D10\n");
    // A D-code that ends the file keeps its last digit: D10, not a draw.
    EXPECT_EQ(load_gerber("D11*\r\nD10"), 2);
    // The D10 chosen in the load before is not remembered, so this flash has pen 0 and is refused.
    EXPECT_EQ(load_gerber("D03"), 1);
    EXPECT_EQ(plot_lists(), "F 5 5 D10\nF 6 5 D10\nF 7 5 D10\n") << "nothing drawn; D03 flashed with D0";
    EXPECT_NE(take_transcript().find("Undefined or Bad aperture # 0 in create_flash."), std::string::npos);
}

TEST_F(gerber_reader_test, a_long_file_reads_in_one_pass_and_loads_accumulate)
{
    std::string file = "%FSLAX23Y23*%\r\nD10*\r\n";
    // Even i flashes and odd i draws, so these 49999 lines give 25000 flashes and 24999 draws; the
    // two lines before them make 50001.
    for (int i = 0; i < 49999; ++i)
        file += "X" + std::to_string(i % 30000) + "Y" + std::to_string(i % 700) + (i % 2 ? "D01*\r\n" : "D03*\r\n");
    EXPECT_EQ(load_gerber(file), 50001);
    EXPECT_EQ(plot_counters.flashes, 25000);
    EXPECT_EQ(plot_counters.diagonal_draws, 24999);
    EXPECT_EQ(load_gerber(file), 50001);
    EXPECT_EQ(plot_counters.flashes, 50000);
    EXPECT_EQ(plot_counters.diagonal_draws, 49998);
    int flashes = 0;
    for (const flash_rec* f = flash_list.head; f; f = f->next)
        ++flashes;
    EXPECT_EQ(flashes, 50000);
    // The largest X comes from the draw to 29999, widened by half of D10's size.
    EXPECT_EQ(plot_extents.x_max, 29999 + 5);
}

TEST_F(gerber_reader_test, more_lines_than_16_bits_can_count)
{
    std::string file;
    // A 16-bit count would wrap at 65536 and give 34464 here.
    for (int i = 0; i < 100000; ++i)
        file += "M02*\r\n";
    EXPECT_EQ(load_gerber(file), 100000);
}

}  // namespace
