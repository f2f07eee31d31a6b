// The importer's reading layers one by one: statements from the text, typed
// commands from the statements.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "importer/board.h"
#include "importer/lexer.h"
#include "importer/parser.h"

namespace {

using namespace importer;

// Each statement as "D:text@line" or "E:block|block@line".
std::string statements_of(std::string_view text)
{
    lexer l(text);
    statement s;
    std::string out;
    while (l.next(s)) {
        out += s.extended ? "E:" : "D:";
        for (std::size_t i = 0; i < s.blocks.size(); ++i)
            (out += i ? "|" : "") += s.blocks[i].text;
        out += "@" + std::to_string(s.line) + " ";
    }
    return out;
}

TEST(lexer, cuts_statements_and_counts_lines_of_every_ending)
{
    struct case_t {
        const char* text;
        const char* statements;
    };
    const case_t cases[] = {
        {"%FSLAX24Y24*%\nX1Y2D03*\nM02*\n", "E:FSLAX24Y24@1 D:X1Y2D03@2 D:M02@3 "},
        {"%FSLAX24Y24*%\rX1\rY2D03*\rM02*", "E:FSLAX24Y24@1 D:X1Y2D03@3 D:M02@4 "},  // CR alone
        {"%FSLAX24Y24*%\r\nX1Y2D03*\r\n\r\nM02*", "E:FSLAX24Y24@1 D:X1Y2D03@2 D:M02@4 "},
        {"%AMBOX*\n21,1,$1,$2,0,0,0*\n%", "E:AMBOX|21,1,$1,$2,0,0,0@3 "},  // the command ends where its '%' is
        {"%AMB*1,1,\n0.5,0,0*1,1,0.\r\n5,0,0*1,\r1,1,0,0*%", "E:AMB|1,1,0.5,0,0|1,1,0.5,0,0|1,1,1,0,0@4 "},  // texts joined, more blocks after them
        {"G04 2 layers*", "D:G04 2 layers@1 "},                                // blanks kept for the parser
        {"\xEF\xBB\xBF%MOIN*%", "E:MOIN@1 "},                                  // a byte-order mark passed over
        {"%%  \n\t", ""},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(statements_of(c.text), c.statements) << c.text;
}

// The kinds of command in order, by their index in the variant.
std::string kinds_of(std::string_view text)
{
    parser p(text);
    typed_command c;
    std::string out;
    while (p.next(c))
        out += std::to_string(c.what.index()) + "@" + std::to_string(c.line) + " ";
    return out;
}

TEST(parser, makes_typed_commands_with_their_lines)
{
    using command::any;
    auto index = [](auto alternative) { return std::to_string(any(alternative).index()); };
    const std::string format = index(command::format{}), units = index(command::units{}),
                      interpolation = index(command::interpolation{}), operation = index(command::operation{}),
                      select = index(command::select_aperture{}), end = index(command::end_of_file{}),
                      aperture = index(command::define_aperture{});
    EXPECT_EQ(kinds_of("%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.5*%\nG04 2 layers*\nG54D10*\nG01X1Y2D01*\nM02*"),
              format + "@1 " + units + "@2 " + aperture + "@3 " + select + "@5 " + interpolation + "@6 " + operation +
                  "@6 " + end + "@7 ");
    EXPECT_EQ(kinds_of("%ICAS*%%TF.Part,Single*%%LNtop*%G04 only a comment*"), "") << "nothing to plot";

    parser p("%FSTAX24Y24*%X012Y-5I.5D01*");
    typed_command c;
    ASSERT_TRUE(p.next(c) && p.next(c));
    const auto& op = std::get<command::operation>(c.what);
    EXPECT_DOUBLE_EQ(*op.x, 1.2);  // trailing zeros omitted: 012 is 01.2000
    EXPECT_DOUBLE_EQ(*op.y, -50.0);
    EXPECT_DOUBLE_EQ(*op.i, 0.5);
    EXPECT_FALSE(op.j);
    EXPECT_EQ(*op.d, 1);
}

// Coordinates are summed digit by digit as they are checked: on random
// ones of every length, signs and formats, the value is the one the plain
// conversion of their digits gives, and too many digits are still a fault.
TEST(parser, reads_coordinates_as_the_plain_conversion_of_their_digits)
{
    std::mt19937 random(16);
    for (int n = 0; n < 3000; ++n) {
        const int integer_digits = 1 + static_cast<int>(random() % 6), decimal_digits = static_cast<int>(random() % 7);
        const bool trailing = random() % 2;
        std::string digits;
        for (std::size_t i = 1 + random() % 19; i > 0; --i)
            digits += static_cast<char>('0' + random() % 10);
        const char* sign = std::array{"", "+", "-"}[random() % 3];
        const std::string text = std::string(trailing ? "%FST" : "%FSL") + "AX" + std::to_string(integer_digits) +
                                 std::to_string(decimal_digits) + "Y" + std::to_string(integer_digits) +
                                 std::to_string(decimal_digits) + "*%X" + sign + digits + "D02*";
        parser p(text);
        typed_command c;
        if (std::stoull(digits) > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            EXPECT_THROW(p.next(c) && p.next(c), import_error) << text;
            continue;
        }
        ASSERT_TRUE(p.next(c) && p.next(c)) << text;
        const int omitted = trailing ? std::max(0, integer_digits + decimal_digits - static_cast<int>(digits.size())) : 0;
        const long double expected = static_cast<long double>(std::stoll(digits)) *
                                     std::pow(10.0L, omitted - decimal_digits) * (*sign == '-' ? -1 : 1);
        EXPECT_DOUBLE_EQ(*std::get<command::operation>(c.what).x, static_cast<double>(expected)) << text;
    }
}

TEST(parser, a_bad_or_out_of_range_number_is_a_fault_on_its_line)
{
    struct case_t {
        const char* text;
        int line;
        const char* message;
    };
    const case_t cases[] = {
        {"%FSLAX24Y24*%\nX99999999999999999999Y0D03*", 2, "the number 99999999999999999999 is out of range"},
        {"%FSLAX24Y24*%\n\nD99999999999*", 3, "the number 99999999999 is out of range"},
        {"%FSLAX24Y24*%\n%ADD10C,1e999*%", 2, "the number 1e999 is out of range"},
        {"%FSLAX24Y24*%\n%ADD10C,0.5X*%", 2, "bad number ''"},
        {"%FSLAX24Y24*%\nX1-2D03*", 2, "bad number '1-2'"},
        {"%FSLAX24Y24*%\n%SRX3Q2*%", 2, "bad step and repeat %SRX3Q2"},
        {"%FSLAX24Y24*%\nG04*\nGD03*", 3, "bad number ''"},
    };
    for (const case_t& c : cases) {
        try {
            kinds_of(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const import_error& e) {
            EXPECT_EQ(e.line, c.line) << c.text;
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

TEST(interpreter, reads_nothing_after_the_end_of_the_file)
{
    const board b = read_rs274x(std::string("%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%D10*X0Y0D03*M02*\n") +
                                std::string(64, '\0'));
    EXPECT_EQ(b.flashes.size(), 1u);
}

}  // namespace
