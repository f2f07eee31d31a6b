// Hostile RS-274X, made in the test: every file imports or is refused with
// its line, in a child under limits of time and memory well above what the
// importer is meant to take (2 s and 256 MB for a file of 1 MB or less).
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "importer/rs274x.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/sanitizers.h"

namespace {

using importer::limits::reach;

#ifdef NDEBUG
// RLIMIT_CPU adds up the time of all threads in a process, so a conversion on four threads gets no
// more than one on a single thread.
constexpr rlim_t cpu_seconds = 8;
#else
constexpr rlim_t cpu_seconds = 60;  // unoptimised and sanitized builds
#endif
// This bounds address space, not memory in use, so thread stacks and mapped libraries count too.
// That is why it lies well above the 256 MB meant for the importer.
constexpr rlim_t address_space = 768u << 20;

// Reserving first keeps texts of a megabyte or more to one allocation. n must not be negative,
// since it is cast to an unsigned size.
std::string repeated(const std::string& part, int n)
{
    std::string out;
    out.reserve(part.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += part;
    return out;
}

const std::string head = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\n";

struct hostile {
    const char* name;
    std::function<std::string()> text;  // empty: /dev/zero, read as the front ends read
    int line;                           // where the fault is told; -1 when the file imports
    const char* says = "";              // part of the message
    // Cases that use up a budget over thousands of like lines set this, so that they do not depend
    // on the exact line where it runs out.
    int last_line = 0;                  // when set, the fault is told on a line from `line` to this one
};

// What the child saw, converting on `threads` threads: "imported" or
// "LINE: MESSAGE".
std::string import_in_child(const hostile& h, unsigned threads)
{
    // The limits are set inside the child, so the test process keeps its own. Building the text
    // happens after them and counts against them as well.
    return testing_support::said_in_child([&]() -> std::string {
        // The soft and hard limits are equal, so the child cannot go on past the first.
        const rlimit cpu{cpu_seconds, cpu_seconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        // Sanitizers can reserve far more address space than this bound for their own use, and
        // under it such a build would fail before the importer did anything.
        if (!testing_support::address_space_taken) {
            const rlimit memory{address_space, address_space};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        try {
            std::string text;
            // The size limit is what ends the read of a device that has no end. The expected
            // "larger than 64 MB" must then come from the conversion, as a failed read gives other
            // words.
            if (h.text)
                text = h.text();
            else if (platform::read_whole_file(platform::disk_files(), "/dev/zero", text, importer::limits::input))
                return "/dev/zero could not be read";
            // The result itself is not examined; what counts is that the conversion returns or
            // throws an import_error within the limits.
            [[maybe_unused]] const importer::conversion c = importer::convert_rs274x(text, {}, threads);
        } catch (const importer::import_error& e) {
            return std::to_string(e.line) + ": " + e.what();
        }
        return "imported";
    });
}

TEST(importer_hostile_input, every_file_imports_or_is_refused_with_its_line_within_bounds)
{
    // 2^32 as digits, to which the case appends "100". With three decimals X4294967296100 is
    // 4294967296100 mils, which cut to 32 bits would be a harmless 100, so the check has to come
    // before any narrowing.
    const std::string far = std::to_string(static_cast<long long>(1) << 32);
    const hostile cases[] = {
        {"50,000 nested parentheses", [] { return head + "%AMX*\n1,1," + repeated("(", 50000) + "1" + repeated(")", 50000) + ",0,0*\n%\n%ADD11X*%\nD11*X0Y0D03*\n"; }, 5, "nested deeper than 256"},
        {"80,000 unary minus signs", [] { return head + "%AMX*\n1,1,0,0*\n1,1," + repeated("-", 80000) + "1,0,0*%\n%ADD11X*%\n"; }, 6, "nested deeper"},
        {"a polygon of 10^9 corners", [] { return head + "%ADD11P,1X1000000000*%\n"; }, 4, "3 to 12"},
        {"an outline of 10^9 points", [] { return head + "%AMX*4,1,1000000000*%\n%ADD11X*%\nD11*X0Y0D03*\n"; }, 5, "an outline of"},
        {"a circle of 10,000 inches, never used", [] { return head + "%ADD11C,10000*%\nD10*X0Y0D03*\n"; }, 4, "beyond the 32767"},
        {"a draw to X9999999Y9999999", [] { return head + "D10*X0Y0D02*\nX9999999Y9999999D01*\n"; }, 5, "coordinate X"},
        {"a coordinate of 2^32 + 100 mils", [&] { return "%FSLAX23Y23*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*X" + far + "100Y0D03*\n"; }, 4, "beyond"},
        {"a coordinate too large for a number", [] { return head + "D10*X1" + repeated("0", 400) + ".0Y0D03*\n"; }, 4, "out of range"},
        {"a region 300,000 inches tall", [] { return head + "G36*\nX0Y0D02*\nX10000Y0D01*\nX10000Y3000000000D01*\nG37*\n"; }, 7, "coordinate Y"},
        {"an arc of radius 10^6 inches", [] { return head + "D10*G75*X0Y0D02*\nG03X0Y0I10000000000J0D01*\n"; }, 5, "arc offset I"},
        {"a rectangle of 40 by 0.001 inches", [] { return head + "%ADD11R,40X0.001*%\nD11*X0Y0D03*\n"; }, 4, "beyond"},
        {"a hole of 1000 inches", [] { return head + "%ADD11C,0.1X1000*%\nD11*X0Y0D03*\n"; }, 4, "beyond"},
        {"10,000 apertures", [] {
             std::string t = head;
             for (int d = 11; d < 10011; ++d)
                 t += "%ADD" + std::to_string(d) + "C,0.0" + std::to_string(d % 89 + 10) + "*%\n";
             return t + "D10*X0Y0D03*\n";
         }, 4 + 4095, "more than 4096 apertures"},
        {"4,000 apertures, each flashed", [] {
             // With D10 these make 4,001 apertures, just under the limit of 4096. Sizes run from
             // 0.1 to 0.99 inches and the flashes are a mil apart, so the pads overlap heavily.
             std::string t = head;
             for (int d = 11; d < 4011; ++d)
                 t += "%ADD" + std::to_string(d) + "C,0." + std::to_string(d) + "*%\nD" + std::to_string(d) + "*X" +
                      std::to_string(d * 10) + "Y0D03*\n";
             return t;
         }, -1},
        {"200 corner-to-corner draws", [] { return head + repeated("D10*X-32000Y-32000D02*\nX32000Y32000D01*\n", 200); }, -1},
        {"5,000 regions side by side, on the same 200 lines", [] {
             // Bars 3 mils wide stand 12 mils apart from -30 to nearly 30 inches, all 200 mils
             // tall. Each line of dots thus gathers 5,000 separate pieces, a million in all, which
             // is slow if adding a piece moves the others.
             std::string t = head;
             for (int i = 0; i < 5000; ++i) {
                 const std::string x0 = std::to_string(i * 120 - 300000), x1 = std::to_string(i * 120 - 299970);
                 t += "G36*X" + x0 + "Y0D02*X" + x1 + "Y0D01*X" + x1 + "Y2000D01*X" + x0 + "Y2000D01*G37*\n";
             }
             return t;
         }, -1},
        {"one comb of 2,000 teeth", [] {
             std::string t = head + "G36*X-320000Y-320000D02*\n";
             for (int i = 0; i < 2000; ++i) {
                 const std::string x0 = std::to_string(i * 300 - 300000), x1 = std::to_string(i * 300 - 299900);
                 t += "X" + x0 + "Y320000D01*X" + x1 + "Y320000D01*X" + x1 + "Y-310000D01*\n";
             }
             return t + "X-320000Y-310000D01*G37*\n";
         }, 3 + 2002, "lines of dots"},  // the region is filled where it ends
        {"one region of 100,000 corners", [] {
             // The opposite of the comb: many corners but a nearly convex outline 60 inches
             // across, so a line of dots meets it about twice and the fill stays small. The loop
             // starts at 1 because corner 0 is the opening move, and the last side is left for G37
             // to close.
             std::string t = head + "G36*X300000Y0D02*\n";
             for (int i = 1; i < 100000; ++i) {
                 const double a = 6.283185307179586 * i / 100000;
                 t += "X" + std::to_string(static_cast<long>(300000 * std::cos(a))) + "Y" +
                      std::to_string(static_cast<long>(300000 * std::sin(a))) + "D01*\n";
             }
             return t + "G37*\n";
         }, -1},
        {"a step and repeat of 100,000 x 100,000", [] { return head + "%SRX100000Y100000I0.1J0.1*%\n%SR*%\nD10*X0Y0D03*\n"; }, 4, "at most 10000"},
        {"a step and repeat of 10,000 x 10,000 with nothing inside", [] { return head + "%SRX10000Y10000I0.001J0.001*%\n%SR*%\nD10*X0Y0D03*\n"; }, -1},
        {"a step and repeat of 10,000 x 10,000 copies of a flash", [] { return head + "%SRX10000Y10000I0.001J0.001*%\nD10*X0Y0D03*\n%SR*%\n"; }, 4, "at most 1000000"},
        {"30,000 full circles", [] { return head + "%ADD11C,0.003*%\nD11*G75*X300000Y0D02*\n" + repeated("G03X300000Y0I-300000J0D01*\n", 30000); },
         5 + 1835, "flashes and draws"},  // 545 chords a circle: the 1,000,001st draw is in circle 1835; a 3-mil tool strokes them all
        {"an exact shape of 3 inches flashed 20,000 times", [] { return head + "%AMB*21,1,3,3,0,0,45*%\n%ADD11B*%\nD11*\n" + repeated("X0Y0D03*\n", 20000); },
         7, "lines of dots", 6 + 20000},
        {"a clear circle of 3 inches flashed 20,000 times", [] { return head + "%ADD11C,3*%\nD10*X0Y0D03*\n%LPC*%\nD11*\n" + repeated("X0Y0D03*\n", 20000); },
         8, "lines of dots", 7 + 20000},
        {"a round tool of 3 inches drawn 4,000 times across the plot", [] {
             return head + "%ADD11C,3*%\nD11*X-300000Y0D02*\n" + repeated("X300000Y0D01*\nX-300000Y0D01*\n", 2000);
         }, 6, "lines of dots", 5 + 4000},
        {"an exact shape drawn across the plot", [] { return head + "%AMB*21,1,0.1,0.05,0,0,30*%\n%ADD11B*%\nD11*X-30000Y-30000D02*\nX30000Y30000D01*\n"; }, -1},
        {"a macro of 20,000 primitives for 4,000 apertures", [] {
             // The macro is 420,000 characters on one line. Worked out afresh for 4,000 apertures
             // it would come to about 1.7 GB of statements, though the file is under half a
             // megabyte and flashes none of them.
             std::string t = head + "%AMM*" + repeated("21,1,0.01,0.01,0,0,0*", 20000) + "%\n";
             for (int d = 11; d < 4011; ++d)
                 t += "%ADD" + std::to_string(d) + "M*%\n";
             return t;
         }, 5, "MB of statements", 4 + 4000},
        {"a moire whose cross hair is 4,000 inches wide", [] { return head + "%AMM*6,0,0,0.1,0.01,0.01,3,4000,0.12,0*%\n%ADD11M*%\nD11*X0Y0D03*\n"; }, 5, "reaches beyond"},
        {"a moire of 10^300 rings thinner than a dot", [] { return head + "%AMM*6,0,0,0.1,1e-300,0,1e300,0.01,0.12,0*%\n%ADD11M*%\nD11*X0Y0D03*\n"; }, 5, "rings"},
        {"a clear circle of 18 inches over 40,000 pads", [] {
             // The pads form a 200 by 200 grid, 50 mils apart, from -5 to 4.95 inches. The
             // farthest corner is about 7.1 inches from the origin, inside the clear circle's
             // radius of 9, so all of them are wiped out; the last pad, at 15 inches, lies outside
             // it.
             std::string t = head + "%ADD11C,18*%\nD10*\n";
             for (int i = 0; i < 40000; ++i)
                 t += "X" + std::to_string(i % 200 * 500 - 50000) + "Y" + std::to_string(i / 200 * 500 - 50000) + "D03*\n";
             return t + "%LPC*%\nD11*X0Y0D03*\n%LPD*%\nD10*X150000Y0D03*\n";
         }, -1},
        {"a moire of 1,000 rings 32 inches across, thinner than a dot",
         [] { return head + "%AMM*6,0,0,32,0.0001,0,1000,0.01,1,0*%\n%ADD11M*%\nD11*X0Y0D03*\n"; }, 6, "lines of dots"},
        {"a moire whose rings grow outward", [] { return head + "%AMM*6,0,0,0.1,0.01,-1,500,0.01,0.1,0*%\n%ADD11M*%\nD11*X0Y0D03*\n"; },
         6, "lines of dots"},
        {"a primitive code of 10^10", [] { return head + "%AMX*10000000000,1,1,0,0*%\n%ADD11X*%\nD11*X0Y0D03*\n"; }, 4, "primitive code"},
        {"a primitive of infinite size", [] { return head + "%AMX*1,1,1/0,0,0*%\n%ADD11X*%\nD11*X0Y0D03*\n"; }, 5, "finite"},
        {"an empty file", [] { return std::string(); }, 0, "draws nothing"},
        {"only a format", [] { return std::string("%FSLAX24Y24*%"); }, 0, "draws nothing"},
        {"a block of a megabyte", [] { return head + "G04 x*\nX" + repeated("\x1b[2J\x07", 250000) + "*\n"; }, 5, ""},
        {"/dev/zero", nullptr, 0, "larger than 64 MB"},
        // Statements across many of the stretches the threads parse ahead.
        {"a comment of a million lines", [] { return head + "G04 " + repeated("a line of a comment\n", 1000000) + "*\nD10*X0Y0D03*\n"; }, -1},
        {"a block of a million lines without its end", [] { return head + "X" + repeated("1\n", 1000000); }, 4 + 1000000, "without its closing '*'"},
    };
    // On one thread, and as kavrolex-import converts, parsed ahead on threads.
    for (const hostile& h : cases)
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(h.name) + " on " + std::to_string(threads) + " threads");
            const std::string said = import_in_child(h, threads);
            if (h.line < 0) {
                EXPECT_EQ(said, "imported");
                continue;
            }
            // atoi gives 0 for "imported", so a file that should have been refused also fails the
            // lower bound here.
            const int line = std::atoi(said.c_str());
            if (h.last_line) {
                EXPECT_GE(line, h.line) << said.substr(0, 200);
                EXPECT_LE(line, h.last_line) << said.substr(0, 200);
            } else {
                EXPECT_TRUE(said.starts_with(std::to_string(h.line) + ": ")) << said.substr(0, 200);
            }
            EXPECT_NE(said.find(h.says), std::string::npos) << said.substr(0, 200);
            // The block of control bytes is 1.25 million characters long, yet the message with its
            // line number must stay under 300.
            EXPECT_LT(said.size(), 300u) << "the block is not echoed whole";
            EXPECT_EQ(said.find('\x1b'), std::string::npos) << "no raw control bytes";
        }
}

}  // namespace
