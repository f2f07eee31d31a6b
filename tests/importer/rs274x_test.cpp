#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "importer/dialect_writer.h"
#include "importer/board.h"
#include "support/importer_dots.h"

namespace {

using namespace importer;

std::string apertures_of(const board& b)
{
    std::string all;
    for (const dialect_aperture& a : b.apertures)
        all += std::string(1, a.shape) + " " + std::to_string(a.size1) + " " + std::to_string(a.size2) + " " +
               std::to_string(a.size3) + "\n";
    return all;
}

std::string features_of(const board& b)
{
    std::string all;
    for (const auto& f : b.flashes)
        all += "F" + std::to_string(f.aperture) + " " + std::to_string(f.x) + "," + std::to_string(f.y) + "\n";
    for (const auto& d : b.draws)
        all += "D" + std::to_string(d.aperture) + " " + std::to_string(d.x1) + "," + std::to_string(d.y1) + " " +
               std::to_string(d.x2) + "," + std::to_string(d.y2) + "\n";
    return all;
}

long filled(const board& b)
{
    long dots = 0;
    for (const auto& [y, runs] : b.fills.lines())
        for (const auto& [first, last] : runs)
            dots += last - first + 1;
    return dots;
}

bool fill_has(const board& b, int x, int y) { return test_dots::has(b.fills, x, y); }

TEST(rs274x, formats_and_units_give_whole_mils)
{
    struct case_t {
        const char* header;
        const char* coordinates;
        const char* features;
    };
    const case_t cases[] = {
        {"%FSLAX24Y24*%%MOIN*%", "X12345Y-5000D03*", "F0 1235,-500\n"},       // leading zeros omitted
        {"%FSTAX24Y24*%%MOIN*%", "X012345Y05D03*", "F0 1235,5000\n"},         // trailing zeros omitted
        {"%FSLAX46Y46*%%MOMM*%", "X25400000Y-2540000D03*", "F0 1000,-100\n"}, // millimetres
        {"%FSLAX23Y23*%G70*", "X1500Y250D03*", "F0 1500,250\n"},
        {"%FSLAX33Y33*%G71*", "X25400Y0D03*", "F0 1000,0\n"},
        {"%FSLIX24Y24*%%MOIN*%", "X10000Y10000D03*X10000D03*", "F0 1000,1000\nF0 2000,1000\n"},  // incremental
        {"%FSLAX24Y24*%%MOIN*%", "G91*X10000Y0D03*X10000D03*G90*X5000D03*", "F0 1000,0\nF0 2000,0\nF0 500,0\n"},
    };
    for (const case_t& c : cases) {
        const board b = read_rs274x(std::string(c.header) + "%ADD10C,0.011*%\nD10*\n" + c.coordinates + "M02*");
        EXPECT_EQ(features_of(b), c.features) << c.header << " " << c.coordinates;
    }
}

TEST(rs274x, apertures_become_the_dialect_s_shapes)
{
    const board b = read_rs274x(
        "%FSLAX24Y24*%%MOIN*%\n"
        "%ADD10C,0.0500X0.0200*%%ADD11R,0.060X0.040*%%ADD12O,0.040X0.080*%%ADD13P,0.100X6*%\n"
        "%ADD14C,0.0504*%%ADD15C,0.0496*%\n"  // 50.4 and 49.6 mils: both 50, merged with D10 less its hole? no
        "%AMDOT*1,1,$1,0,0*1,1,$1x0.5,0,0*%%ADD16DOT,0.030*%\n"
        "D10*X0Y0D03*D11*X0Y0D03*D12*X0Y0D03*D13*X0Y0D03*D14*X0Y0D03*D15*X0Y0D03*D16*X0Y0D03*M02*");
    EXPECT_EQ(apertures_of(b), "C 50 50 20\nR 60 40 0\nO 40 80 0\nC 50 50 0\nC 30 30 0\n");
    EXPECT_EQ(b.flashes.size(), 6u) << "the polygon is filled";
    EXPECT_EQ(b.flashes[3].aperture, b.flashes[4].aperture) << "equal apertures are merged";
    EXPECT_EQ(b.notes[note::flash_filled], 1);
    EXPECT_EQ(b.notes[note::macro_made_round], 1);
}

TEST(rs274x, macros_that_are_not_round_are_filled_exactly)
{
    struct case_t {
        const char* macro;
        long dots_about;  // expected area in dots, to within a tenth
        int x, y;         // a dot that must be set, relative to the flash
        int x_out, y_out; // one that must not
    };
    const case_t cases[] = {
        {"%AMM*21,1,0.040,0.020,0,0,0*%", 800, 19, 9, 22, 0},                    // centre line
        {"%AMM*21,1,0.040,0.020,0,0,90*%", 800, 9, 19, 19, 9},                   // turned
        {"%AMM*20,1,0.010,-0.020,0,0.020,0,0*%", 400, 19, 4, 0, 7},             // vector line
        {"%AMM*4,1,3,0,0,0.040,0,0,0.040,0,0,0*%", 800, 10, 10, 30, 30},        // outline: a triangle
        {"%AMM*5,1,8,0,0,0.040,0*%", 1131, 19, 0, 19, 19},                       // octagon
        {"%AMM*7,0,0,0.060,0.040,0.010,0*%", 1170, 18, 18, 25, 0},              // thermal: a ring cut on the axes
        {"%AMM*21,1,0.040,0.040,0,0,0*1,0,0.020,0,0*%", 1600 - 314, 15, 15, 0, 0},  // cleared centre
        {"%AMM*$2=$1x2*21,1,$2,0.010,0,0,0*%", 400, 19, 0, 22, 0},               // variables
    };
    for (const case_t& c : cases) {
        const board b = read_rs274x(std::string("%FSLAX24Y24*%%MOIN*%") + c.macro + "%ADD10M,0.020*%D10*X10000Y10000D03*M02*");
        SCOPED_TRACE(c.macro);
        EXPECT_TRUE(b.flashes.empty());
        EXPECT_NEAR(static_cast<double>(filled(b)), static_cast<double>(c.dots_about), c.dots_about / 10.0);
        EXPECT_TRUE(fill_has(b, 1000 + c.x, 1000 + c.y));
        EXPECT_FALSE(fill_has(b, 1000 + c.x_out, 1000 + c.y_out));
    }
}

TEST(rs274x, arcs_become_chords_within_half_a_mil)
{
    struct case_t {
        const char* mode;
        const char* arc;
        double sweep;  // radians the chords must turn through
    };
    const double quarter = 3.14159265358979 / 2;
    const case_t cases[] = {
        {"G75*", "G03X0Y1000I-1000J0D01*", quarter},        // counter-clockwise, a quarter
        {"G75*", "G02X0Y-1000I-1000J0D01*", quarter},       // clockwise
        {"G75*", "G03X1000Y0I-1000J0D01*", 4 * quarter},    // a full circle
        {"G74*", "G03X0Y1000I1000J0D01*", quarter},         // one quadrant: the offsets' signs found
        {"G74*", "G02X0Y-1000I1000J0D01*", quarter},
    };
    for (const case_t& c : cases) {
        // A 3-mil tool strokes within a dot at every angle, so each chord stays a draw.
        const board b = read_rs274x(std::string("%FSLAX23Y23*%%MOIN*%%ADD10C,0.003*%D10*") + c.mode + "X1000Y0D02*" + c.arc + "M02*");
        SCOPED_TRACE(c.arc);
        ASSERT_GT(b.draws.size(), 10u);
        double turned = 0;
        for (const auto& d : b.draws) {
            EXPECT_NEAR(std::hypot(d.x1, d.y1), 1000, 1.0);  // ends on the circle, to a rounded mil
            const double a1 = std::atan2(d.y1, d.x1), a2 = std::atan2(d.y2, d.x2);
            double step = std::abs(a2 - a1);
            if (step > 3.14159265358979)
                step = 2 * 3.14159265358979 - step;
            turned += step;
            // The chord's middle strays from the arc by at most half a mil (and the rounding).
            const double mx = (d.x1 + d.x2) / 2.0, my = (d.y1 + d.y2) / 2.0;
            EXPECT_LT(1000 - std::hypot(mx, my), 1.5);
        }
        EXPECT_NEAR(turned, c.sweep, 0.01);
    }
}

TEST(rs274x, regions_fill_the_union_of_their_contours_and_clear_polarity_cuts_them)
{
    // Two overlapping 100 x 100 squares in one region, a clear region cutting
    // a 20 x 20 hole, then a flash the clear region does not reach.
    const board b = read_rs274x(
        "%FSLAX23Y23*%%MOIN*%%ADD10C,0.010*%\n"
        "G36*X0Y0D02*X100Y0D01*X100Y100D01*X0Y100D01*X0Y0D01*X50Y50D02*X150Y50D01*X150Y150D01*X50Y150D01*X50Y50D01*G37*\n"
        "D10*X500Y500D03*\n"
        "%LPC*%G36*X20Y20D02*X40Y20D01*X40Y40D01*X20Y40D01*G37*%LPD*%\n"
        "M02*");
    EXPECT_TRUE(fill_has(b, 10, 10));
    EXPECT_TRUE(fill_has(b, 75, 75)) << "where the contours overlap";
    EXPECT_FALSE(fill_has(b, 30, 30)) << "cut by the clear region";
    EXPECT_TRUE(fill_has(b, 0, 0) && fill_has(b, 0, 99) && fill_has(b, 149, 149));
    EXPECT_FALSE(fill_has(b, 0, 100)) << "a region 100 mils high fills 100 lines";
    EXPECT_EQ(filled(b), 2 * 100L * 100 - 50L * 50 - 20L * 20);
    EXPECT_EQ(b.flashes.size(), 1u);
}

// The size an oblique draw is given is worked out once for each width and
// direction and then remembered: on random draws of a few widths, some 32
// mils apart, one negative, in a few directions, each gets the size it gets
// alone, or is filled as alone.
TEST(rs274x, each_oblique_draw_gets_the_size_it_gets_alone)
{
    std::mt19937 random(1718);
    const std::string head = "%FSLAX23Y23*%%MOIN*%%ADD10C,0.005*%%ADD11C,0.006*%%ADD12C,0.0075*%%ADD13C,0.010*%"
                             "%ADD14C,0.037*%%ADD15C,0.038*%%ADD16C,-0.0075*%";
    auto sizes_of = [](const board& b) {
        std::string all;
        for (const auto& d : b.draws)
            all += std::to_string(b.apertures[static_cast<std::size_t>(d.aperture)].size1) + " ";
        return all + "/" + std::to_string(b.fills.empty() ? 0 : 1);
    };
    std::string text = head, alone;
    for (int n = 0; n < 800; ++n) {
        const int dx = static_cast<int>(random() % 7) - 3, dy = static_cast<int>(random() % 7) - 3;
        if (dx == 0 || dy == 0)
            continue;
        const std::string draw = "D1" + std::to_string(random() % 7) + "*X" + std::to_string(30 * n) + "Y0D02*X" +
                                 std::to_string(30 * n + 97 * dx) + "Y" + std::to_string(97 * dy) + "D01*";
        text += draw;
        const std::string one = sizes_of(read_rs274x(head + draw + "M02*"));
        alone += one.substr(0, one.find('/'));
    }
    const std::string all = sizes_of(read_rs274x(text + "M02*"));
    EXPECT_EQ(all.substr(0, all.find('/')), alone);
}

TEST(rs274x, step_and_repeat_is_expanded)
{
    const board b = read_rs274x("%FSLAX23Y23*%%MOIN*%%ADD10C,0.011*%%SRX3Y2I0.5J0.25*%D10*X0Y0D03*%SR*%M02*");
    EXPECT_EQ(features_of(b), "F0 0,0\nF0 0,250\nF0 500,0\nF0 500,250\nF0 1000,0\nF0 1000,250\n");
}

TEST(rs274x, attributes_comments_and_prefixes_are_left_out)
{
    const board b = read_rs274x(
        "%TF.FileFunction,Copper,L1,Top*%%FSLAX23Y23*%%MOIN*%G04 a comment*\n%TA.AperFunction,SMDPad*%"
        "%ADD10C,0.011*%%TD*%G54D10*%TO.N,GND*%X5Y5D03*%TD*%M02*");
    EXPECT_EQ(features_of(b), "F0 5,5\n");
}

TEST(rs274x, faults_name_their_line)
{
    struct case_t {
        std::string text;
        int line;
        std::string message;
    };
    const case_t cases[] = {
        {"%FSLAX23Y23*%\n%ADD10C,0.01*%\nD11*\n", 3, "aperture D11 is selected but never defined"},
        {"%FSLAX23Y23*%\n\nX5Y5D03*\n", 3, "a flash before any aperture is selected"},
        {"%FSLAX23Y23*%\n%ADD10ROUND,1*%\n", 2, "aperture D10 uses the undefined macro ROUND"},
        {"%FSLAX23Y23*%\nG99*\n", 2, "unknown G code G99"},
        {"%FSLAX23Y23*%\n%XX1*%\n", 2, "unknown extended command %XX1"},
        {"%FSLAX23Y23*\n", 2, "an extended command without its closing '%'"},
        {"%FSLAX23Y23*%\nX5Y5D03", 2, "a block without its closing '*'"},
        // A macro's fault at its own statement, every line end counted.
        {"%FSLAX23Y23*%\r\n%AMX*\r1,1,0,0*\n1,1,(1,0*%\n%ADD10X*%\n", 4, "bad expression in aperture macro: (1"},
        {"%FSLAX23Y23*%\n%AMX*\n1,1,0,0*\n4,1,3,0,0*%\n%ADD10X*%\n", 5, "aperture D10: an outline of 3 points gives 0 of them"},
        // Range faults, found before any conversion, on their lines.
        {"%FSLAX23Y23*%\r%MOIN*%\r%ADD10C,0.010*%\rD10*X40000000Y0D03*\r", 4,
         "the coordinate X lies beyond the 32767 mils the plot dialect holds"},
        {"%FSLAX23Y23*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\n%SRX2Y1I70*%\nX0Y0D03*\n%SR*%\n", 5,
         "the step I lies beyond the 65534 mils the plot dialect holds"},
        // A copy beyond the reach is told at its step and repeat.
        {"%FSLAX23Y23*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\n%SRX2Y1I40*%\nX0Y0D03*\n%SR*%\n", 5,
         "the coordinate X lies beyond the 32767 mils the plot dialect holds"},
        {"%FSLAX23Y23*%\n%MOIN*%\n%ADD10C,0.010X33*%\n", 3, "aperture D10's size lies beyond the 32767 mils the plot dialect holds"},
        // The echoed block cut short, its control bytes shown.
        {"\xEF\xBB\xBF%FSLAX23Y23*%\nQ\x01\x7f" + std::string(100, 'a') + "*\n", 2,
         "unknown word 'Q' in block Q^A^?" + std::string(57, 'a') + "..."},
    };
    for (const case_t& c : cases) {
        try {
            read_rs274x(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const import_error& e) {
            EXPECT_EQ(e.line, c.line) << c.text;
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(dialect_writer, writes_explicit_commands_and_moves_before_draws)
{
    const board b = read_rs274x(
        "%FSLAX23Y23*%%MOIN*%%ADD10C,0.010*%%ADD11R,0.020X0.030*%\n"
        "D11*X100Y100D03*D10*X0Y0D02*X50Y0D01*X50Y-50D01*X200Y200D02*X300Y200D01*"
        "G36*X0Y0D02*X2Y0D01*X2Y1D01*X0Y1D01*G37*M02*");  // a region of 2 x 1 dots
    const conversion out = write_dialect(b);
    EXPECT_EQ(out.apertures, "D10 R 20 30 0 F\r\nD11 C 10 10 0 D\r\nD12 C 1 1 0 D\r\n") << "in order of first use";
    EXPECT_EQ(out.plot,
              "%FSLAX23Y23*%\r\n"
              "D10*\r\nX100Y99D03*\r\n"  // an even height is stamped a line above its place
              "D11*\r\nX0Y0D02*\r\nX50Y0D01*\r\nX50Y-50D01*\r\nX200Y200D02*\r\nX300Y200D01*\r\n"
              "D12*\r\nX0Y0D02*\r\nX1Y0D01*\r\n"
              "M02*\r\n");
    EXPECT_EQ(out.counts.fill_draws, 1);
}

// The plot text is put together a block of characters at a time, its
// numbers from a table of digit pairs, each aperture's features found by
// counting and a row's ends written once for the lines on it: held against
// the plain writing of every line on random boards whose places cover the
// dialect's whole range, its edges included, some of them on a few rows
// and with fills.
TEST(dialect_writer, writes_every_place_as_the_plain_conversion_does)
{
    std::mt19937 random(17);
    const int edges[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 32767};
    auto place = [&] {
        const int v = random() % 4 ? static_cast<int>(random() % 65535) - 32767 : edges[random() % 10];
        return random() % 2 ? v : -v;
    };
    for (int round = 0; round < 30; ++round) {
        const bool few_rows = round % 3 != 0;
        auto row = [&] { return few_rows ? edges[random() % 4] - 5 : place(); };
        board b;
        const int apertures = 1 + static_cast<int>(random() % 12);
        for (int a = 0; a < apertures; ++a)
            b.apertures.push_back({'C', 1 + a, 1 + a, 0});
        for (int n = static_cast<int>(random() % 3000); n > 0; --n) {
            const int a = static_cast<int>(random() % static_cast<unsigned>(apertures));
            if (random() % 2)
                b.flashes.push_back({a, place(), row()});
            else
                b.draws.push_back({a, place(), row(), place(), row()});
        }
        if (round % 2)
            for (int n = static_cast<int>(random() % 500); n > 0; --n) {
                const int first = place();
                b.fills.add_run(row(), first, std::min(32767, first + static_cast<int>(random() % 40)));
            }
        if (b.flashes.empty() && b.draws.empty())
            continue;
        std::string expected = "%FSLAX23Y23*%\r\n";
        auto xy = [&](int x, int y, const char* op) {
            expected += "X" + std::to_string(x) + "Y" + std::to_string(y) + op + "\r\n";
        };
        int code = 10;
        bool pen_known = false;
        int pen_x = 0, pen_y = 0;
        for (int a = 0; a < apertures; ++a) {
            bool used = false;
            for (const auto& f : b.flashes)
                used |= f.aperture == a;
            for (const auto& d : b.draws)
                used |= d.aperture == a;
            if (!used)
                continue;
            expected += "D" + std::to_string(code++) + "*\r\n";
            for (const auto& f : b.flashes)
                if (f.aperture == a)
                    xy(f.x, f.y, "D03*");
            for (const auto& d : b.draws)
                if (d.aperture == a) {
                    if (!pen_known || pen_x != d.x1 || pen_y != d.y1)
                        xy(d.x1, d.y1, "D02*");
                    xy(d.x2, d.y2, "D01*");
                    pen_known = true, pen_x = d.x2, pen_y = d.y2;
                }
        }
        if (!b.fills.empty()) {
            expected += "D" + std::to_string(code) + "*\r\n";
            for (const auto& [y, runs] : b.fills.lines())
                for (const auto& [first, last] : runs) {
                    if (!pen_known || pen_x != first || pen_y != y)
                        xy(first, y, "D02*");
                    xy(last, y, "D01*");
                    pen_known = true, pen_x = last, pen_y = y;
                }
        }
        expected += "M02*\r\n";
        EXPECT_EQ(write_dialect(b).plot, expected) << "round " << round;
    }
}

TEST(dialect_writer, past_ninety_apertures_the_least_used_are_filled_exactly)
{
    // A 300-mil square no bitmap holds, and 95 round apertures of 10 to 104
    // mils, every other one used twice.
    std::string text = "%FSLAX23Y23*%%MOIN*%%ADD200R,0.300X0.300*%D200*X0Y0D03*X0Y0D03*X0Y0D03*";
    for (int i = 0; i < 95; ++i)
        text += "%ADD" + std::to_string(10 + i) + "C," + std::to_string((10 + i) / 1000.0) + "*%D" +
                std::to_string(10 + i) + "*X" + std::to_string(i * 100) + "Y0D03*" + (i % 2 ? "X1Y1D03*" : "");
    const conversion out = convert_rs274x(text + "M02*");
    EXPECT_EQ(std::count(out.apertures.begin(), out.apertures.end(), '\n'), 90) << "89 and the fill's";
    EXPECT_EQ(out.counts.notes[note::flash_filled], 3);
    EXPECT_EQ(out.counts.notes[note::surplus_filled], 6);
    EXPECT_EQ(out.apertures.find(" 104 104 "), std::string::npos) << "the last once-used one is filled";
    EXPECT_NE(out.plot.find("X9348Y0D02*\r\nX9452Y0D01*"), std::string::npos) << "its flash's middle line, exactly";
    EXPECT_EQ(out.counts.flashes, 95 + 47 - 6);
}

// A smaller limit, as the fuzz targets give, is the one held and named.
TEST(dialect_writer, a_smaller_dot_limit_refuses_what_the_full_one_takes)
{
    const std::string square = "%FSLAX23Y23*%%MOIN*%%ADD200R,0.300X0.300*%D200*X0Y0D03*M02*";  // 301 lines of dots
    EXPECT_EQ(convert_rs274x(square).counts.notes[note::flash_filled], 1);
    EXPECT_NO_THROW(convert_rs274x(square, dot_limit{2000}));
    try {
        convert_rs274x(square, dot_limit{200});
        ADD_FAILURE() << "taken within 200 lines of dots";
    } catch (const import_error& e) {
        EXPECT_NE(std::string(e.what()).find("more than 200 lines of dots"), std::string::npos) << e.what();
    }
}

TEST(dialect_writer, a_board_beyond_16_bits_is_refused)
{
    EXPECT_THROW(write_dialect(read_rs274x("%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%D10*X400000Y0D03*M02*")), import_error);
}

}  // namespace
