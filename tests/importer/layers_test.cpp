// The importer's reading layers one by one: statements from the text, typed
// commands from the statements.
#include <pthread.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "importer/board.h"
#include "importer/command_feed.h"
#include "importer/lexer.h"
#include "importer/parser.h"
#include "importer/rs274x.h"
#include "support/child_process.h"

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

// Random statements of most kinds, blanks and line ends of every sort
// among them, and with `faults`, now and then one that is wrong.
std::string random_text(std::mt19937& random, int statements, bool faults)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto number = [&] { return std::string(pick(4) ? "" : "-") + std::to_string(pick(200000)); };
    auto real = [&] { return std::to_string(pick(100)) + "." + std::to_string(pick(1000)); };
    std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\n%ADD11R,0.02X0.01*%\n";
    for (int k = 0; k < statements; ++k) {
        switch (pick(faults ? 24 : 21)) {
        case 0: text += "%FS" + std::string(pick(2) ? "L" : "T") + "AX" + std::to_string(1 + pick(6)) +
                        std::to_string(pick(7)) + "Y25*%"; break;
        case 1: text += pick(2) ? "%MOMM*%" : "%MOIN*%"; break;
        case 2: text += "%ADD" + std::to_string(10 + pick(20)) + "C," + real() + "*%"; break;
        case 3: text += "%ADD" + std::to_string(10 + pick(20)) + "O," + real() + "X" + real() + "*%"; break;
        case 4: text += "G0" + std::to_string(1 + pick(3)) + "*"; break;
        case 5: text += pick(2) ? "G36*" : "G37*"; break;
        case 6: text += pick(2) ? "G74*" : "G75*"; break;
        case 7: text += "G04 " + std::to_string(pick(100)) + " a comment*"; break;
        case 8: text += pick(2) ? "%LPC*%" : "%LPD*%"; break;
        case 9: text += "%SRX" + std::to_string(1 + pick(3)) + "Y" + std::to_string(1 + pick(2)) + "I0.1J0.2*%"; break;
        case 10: text += "%AMM" + std::to_string(pick(3)) + "*1,1,$1,0,0*\n21,1,$1,0.5,0,0,0*%"; break;
        case 11: text += "D" + std::to_string(10 + pick(20)) + "*"; break;
        case 12: text += "X" + number() + "Y" + number() + "I" + number() + "J" + number() + "D01*"; break;
        case 13: text += "%TA.AperFunction,Pad*%%TD*%"; break;
        case 14: text += "G01X" + number() + "D0" + std::to_string(1 + pick(3)) + "*"; break;
        case 15: text += "%IPPOS*%%OFA0B0*%%SFA1B1*%"; break;
        default: text += "X" + number() + "Y" + number() + "D0" + std::to_string(1 + pick(3)) + "*"; break;
        case 21: text += std::array{"X1-2D03*", "%XY*%", "Q1*", "D99999999999*", "%ADD10C,1e999*%", "X1Y2"}[pick(6)];
                 break;
        case 22: text += "M02*" + std::string(static_cast<std::size_t>(pick(3)), '\0') + "X1Y1D03*"; break;
        case 23: text += "%ADD" + std::to_string(10 + pick(20)) + "P," + real() + "X" + std::to_string(pick(14)) + "*%"; break;
        }
        text += std::array{"\n", "\r\n", "\r", "", " ", "\t\n"}[pick(6)];
    }
    return text;
}

// The commands a feed gives, or its fault, as text: values exactly.
std::string fed(std::string_view text, unsigned threads)
{
    std::string out;
    try {
        command_feed feed(text, threads);
        while (const typed_command* c = feed.next()) {
            out += std::to_string(c->what.index()) + "@" + std::to_string(c->line);
            if (const auto* op = std::get_if<command::operation>(&c->what))
                for (const std::optional<double>& v : {op->x, op->y, op->i, op->j}) {
                    char exact[40];
                    std::snprintf(exact, sizeof exact, " %a", v.value_or(-0.0));
                    out += v ? exact : " -";
                }
            out += "\n";
        }
    } catch (const import_error& e) {
        out += "fault@" + std::to_string(e.line) + ": " + e.what();
    }
    return out;
}

// Parsed ahead by threads, a stretch of the text each, a text gives the
// commands, lines and fault it gives parsed as it is read: texts of a few
// statements to many stretches, with and without faults, changing the
// format on the way, with statements cut at the start of a stretch and
// one statement across several.
TEST(command_feed, ahead_of_the_reader_gives_what_parsing_in_turn_gives)
{
    std::mt19937 random(1616);
    std::string macro = "%AMLONG*";
    for (int k = 0; k < 4000; ++k)
        macro += "1,1,0.01,0," + std::to_string(k) + "*\n";
    macro += "%\n";
    for (int n = 0; n < 60; ++n) {
        const int statements = n % 3 == 0 ? 20000 : static_cast<int>(random() % 3000);
        std::string text = random_text(random, statements, n % 2);
        if (n % 4 == 0)
            text += macro + random_text(random, statements, false);
        if (n % 5 == 0)
            text.insert(0, "\xEF\xBB\xBF");
        const std::string plain = fed(text, 0);
        EXPECT_EQ(fed(text, 1 + n % 3), plain) << "text " << n;
        if (n % 2 == 0) {
            EXPECT_EQ(plain.find("fault@"), std::string::npos) << "text " << n << " has no faults";
        }
    }
}

// A board of random flashes, draws, arcs and regions, light and clear,
// within the plot; with `fault`, one wrong block far into it.
std::string random_board(std::mt19937& random, int statements, bool fault)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto at = [&] { return "X" + std::to_string(pick(20000)) + "Y" + std::to_string(pick(20000)); };
    std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\n%ADD11R,0.02X0.01*%\n%ADD12C,0.007*%\nD10*\n";
    const int wrong = fault ? statements / 2 + pick(statements / 2) : -1;
    for (int k = 0; k < statements; ++k) {
        if (k == wrong)
            text += "X1-2D03*\n";
        switch (pick(12)) {
        case 0: text += "D1" + std::to_string(pick(3)) + "*"; break;
        case 1: text += at() + "D03*"; break;
        case 2: text += "G75*G03X" + std::to_string(pick(20000)) + "I100J0D01*G01*"; break;
        case 3: {  // a square of 50 mils
            const std::string x = std::to_string(pick(20000)), y = std::to_string(pick(20000)),
                              x2 = std::to_string(std::stoi(x) + 500), y2 = std::to_string(std::stoi(y) + 500);
            text += "G36*X" + x + "Y" + y + "D02*X" + x2 + "D01*Y" + y2 + "D01*X" + x + "D01*G37*";
            break;
        }
        case 4: text += k % 10 ? "%LPD*%" : "%LPC*%" + at() + "D03*%LPD*%"; break;
        case 5: text += "G04 " + std::to_string(pick(100)) + " a comment*"; break;
        default: {  // a short draw
            const int x = pick(20000), y = pick(20000);
            text += "X" + std::to_string(x) + "Y" + std::to_string(y) + "D02*X" + std::to_string(x + pick(300)) + "Y" +
                    std::to_string(y - pick(300)) + "D01*";
            break;
        }
        }
        text += std::array{"\n", "\r\n", ""}[pick(3)];
    }
    return text + "M02*";
}

// A conversion's files and its count of fill draws, or its fault, as text.
std::string converted(const std::string& text, long lines, unsigned threads)
{
    try {
        const conversion c = convert_rs274x(text, {lines}, threads);
        return c.apertures + c.plot + std::to_string(c.counts.fill_draws);
    } catch (const import_error& e) {
        return "fault@" + std::to_string(e.line) + ": " + e.what();
    }
}

// The whole conversion on threads gives the same files, or the same fault,
// as on one, on texts long enough to be parsed ahead and filled on a thread
// of their own; under less work for dots than the board needs, the fault is
// the same where the fills run out, before or after a wrong block.
TEST(command_feed, a_conversion_on_threads_gives_what_one_thread_gives)
{
    std::mt19937 random(61);
    for (int n = 0; n < 4; ++n) {
        const std::string text = random_board(random, 8000, n % 2);
        ASSERT_GE(text.size(), 128u << 10);
        for (const long lines : {limits::dot_work, 30000L, 90000L}) {
            const std::string one = converted(text, lines, 1);
            EXPECT_EQ(converted(text, lines, 4), one) << "text " << n << ", " << lines << " lines";
            // The least work runs out before the wrong block, the more after it.
            const bool short_of_work = lines == 30000;
            EXPECT_EQ(one.find("lines of dots") != std::string::npos, short_of_work) << "text " << n << ": " << one.substr(0, 80);
            EXPECT_EQ(one.find("fault@") != std::string::npos, short_of_work || n % 2 == 1)
                << "text " << n << ": " << one.substr(0, 80);
        }
    }
    // A region that runs out of work for dots, then only flashes, which
    // never wait for the fills, then a wrong block: the region's fault is
    // told, though the interpreter meets the wrong block before it looks.
    std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG36*X0Y0D02*X50000D01*Y50000D01*X0D01*G37*\n";
    for (int k = 0; text.size() < (160u << 10); ++k)
        text += "X" + std::to_string(k % 20000) + "Y" + std::to_string(k / 20000 * 10) + "D03*\n";
    text += "X1-2D03*\nM02*";
    const std::string one = converted(text, 1000, 1);
    EXPECT_EQ(one, "fault@5: the board's fills and exact shapes need more than 1000 lines of dots");
    EXPECT_EQ(converted(text, 1000, 4), one);
}

#ifdef __GLIBC__
// Where no thread can be started, a feed asked for threads parses as it is
// read, and a conversion fills as it reads, and each gives what it gives
// so: in a child whose new threads each ask for a stack larger than any
// address space.
TEST(command_feed, without_threads_to_be_had_parses_as_it_is_read)
{
    std::mt19937 random(88);
    const std::string text = random_board(random, 8000, false);
    const std::string said = testing_support::said_in_child([&] {
        pthread_attr_t huge;
        ::pthread_attr_init(&huge);
        ::pthread_attr_setstacksize(&huge, std::size_t{1} << 62);
        ::pthread_setattr_default_np(&huge);
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            return fed(text, 3) + converted(text, limits::dot_work, 4);
        }
        return std::string("threads could be had");
    });
    if (said == "threads could be had")
        GTEST_SKIP() << "this system starts threads of any stack size";
    EXPECT_EQ(said, fed(text, 0) + converted(text, limits::dot_work, 1));
}
#endif

TEST(interpreter, reads_nothing_after_the_end_of_the_file)
{
    const board b = read_rs274x(std::string("%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%D10*X0Y0D03*M02*\n") +
                                std::string(64, '\0'));
    EXPECT_EQ(b.flashes.size(), 1u);
}

}  // namespace
