// The band in bits against a plain array of dots, on random runs and blocks:
// setting a run on one line or on several, testing a range, reading bytes in
// and writing text out.
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "raster/coverage.h"

namespace {

using raster::coverage;

TEST(coverage_test, bits_agree_with_a_plain_array_of_dots)
{
    std::mt19937 rng(5);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const coverage::text_table text = coverage::table('*', ' ');
    for (int round = 0; round < 300; ++round) {
        const int lines = pick(1, 24), dots = pick(1, 300);
        std::vector<std::vector<bool>> plain(static_cast<std::size_t>(lines),
                                             std::vector<bool>(static_cast<std::size_t>(dots)));
        auto mark = [&](int line, int dot) { plain[static_cast<std::size_t>(line)][static_cast<std::size_t>(dot)] = true; };
        coverage bits;
        bits.reset(lines, dots);
        for (int n = pick(0, 12); n > 0; --n) {
            const int line = pick(0, lines - 1), first = pick(0, dots - 1);
            const int last = pick(first, std::min(dots - 1, first + pick(0, 140)));
            const int to_line = pick(0, 2) ? line : pick(line, lines - 1);
            if (to_line == line && pick(0, 1))
                bits.set(line, first, last);
            else
                bits.set_lines(line, to_line, first, last);
            for (int l = line; l <= to_line; ++l)
                for (int d = first; d <= last; ++d)
                    mark(l, d);
        }
        // Blocks of random bits, from a line of theirs on: none to five
        // words wide, shifted or not, their last word's bits reaching the
        // next word or not.
        for (int n = pick(0, 3); n > 0; --n) {
            const int rows = pick(1, 30), width = pick(1, std::min(dots, 300)), words = (width + 63) / 64;
            std::vector<std::uint64_t> block(static_cast<std::size_t>(words + 2) * static_cast<std::size_t>(rows));
            const bool empty = pick(0, 9) == 0;  // as a bitmap may be: it sets nothing
            int last_set = -1;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < width; ++c)
                    if (!empty && pick(0, 2) == 0) {
                        block[static_cast<std::size_t>(c / 64 + 1) * static_cast<std::size_t>(rows) +
                              static_cast<std::size_t>(r)] |= std::uint64_t{1} << (c % 64);
                        last_set = std::max(last_set, c);
                    }
            const int first = pick(0, dots - 1 - last_set), from_row = pick(0, rows - 1);
            const int count = pick(1, std::min(rows - from_row, lines)), line = pick(0, lines - count);
            bits.set_block(line, count, first, first + last_set, block.data() + from_row,
                           static_cast<std::size_t>(rows));
            for (int i = 0; i < count; ++i)
                for (int c = 0; c <= last_set; ++c)
                    if (block[static_cast<std::size_t>(c / 64 + 1) * static_cast<std::size_t>(rows) +
                              static_cast<std::size_t>(from_row + i)] >> (c % 64) & 1)
                        mark(line + i, first + c);
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(dots));
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(pick(0, 255));
        bits.set_from_bytes(0, bytes.data());
        for (int d = 0; d < dots; ++d)
            if (bytes[static_cast<std::size_t>(d)] & 1)
                mark(0, d);

        for (int line = 0; line < lines; ++line) {
            const auto& want = plain[static_cast<std::size_t>(line)];
            std::vector<std::uint8_t> out(static_cast<std::size_t>(dots) + 1, '#');
            const auto count = static_cast<std::size_t>(pick(0, dots));
            bits.write_text(line, count, out.data(), text);
            for (std::size_t d = 0; d < out.size(); ++d)
                ASSERT_EQ(out[d], d >= count ? '#' : want[d] ? '*' : ' ') << "round " << round << " dot " << d;
            const int first = pick(0, dots), end = pick(first, dots);
            bool any = false, all = true;
            for (int d = first; d < end; ++d) {
                any = any || want[static_cast<std::size_t>(d)];
                all = all && want[static_cast<std::size_t>(d)];
            }
            ASSERT_EQ(bits.any(line, first, end), any) << "round " << round << ": dots " << first << " to " << end;
            ASSERT_EQ(bits.all(line, first, end), all) << "round " << round << ": dots " << first << " to " << end;
        }
    }
}

// Spans gathered for a walk of lines, set four lines at a time and one by
// one, against a plain array: short and long spans, spans that cross words
// within four lines or not, reversed ones, and ones past either end of the
// line, which are clamped to it.
TEST(coverage_test, gathered_spans_agree_with_a_plain_array_either_way)
{
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 3000; ++round) {
        const int lines = pick(1, 40), dots = pick(1, 400);
        // Now and then a walk of no lines, which sets nothing.
        const int first_line = pick(0, lines - 1), last_line = pick(first_line - (pick(0, 9) ? 0 : 1), lines - 1);
        std::vector<std::vector<bool>> plain(static_cast<std::size_t>(lines),
                                             std::vector<bool>(static_cast<std::size_t>(dots)));
        coverage by_four, by_one;
        by_four.reset(lines, dots);
        by_one.reset(lines, dots);
        // Lines outside the walk, the three before line 0 among them, hold
        // what earlier walks left: none of it may be set.
        for (int line = -3; line < lines; ++line) {
            const int left = pick(-80, dots + 20), right = left + pick(-3, 130);
            for (coverage* c : {&by_four, &by_one}) {
                c->span_firsts()[line] = left;
                c->span_lasts()[line] = right;
            }
        }
        int xa = pick(-80, dots + 20), xb = xa + pick(-3, 130);
        const int steps[] = {0, 1, 3, 9, 40};
        const int step = steps[pick(0, 4)] * (pick(0, 1) ? 1 : -1);
        for (int line = first_line; line <= last_line; ++line) {
            for (coverage* c : {&by_four, &by_one}) {
                c->span_firsts()[line] = xa;
                c->span_lasts()[line] = xb;
            }
            // The clamp the walk's spans take, written out plainly.
            if (xb >= 0) {
                int a = std::clamp(xa, 0, dots - 1);
                const int b = std::min(xb, dots - 1);
                if (a > b)
                    a = b > 0 ? b - 1 : 0;
                for (int d = a; d <= b; ++d)
                    plain[static_cast<std::size_t>(line)][static_cast<std::size_t>(d)] = true;
            }
            xa += step + pick(-1, 1);
            xb = pick(0, 5) ? xb + step + pick(-1, 1) : xa + pick(-3, 200);
        }
        by_four.set_spans(first_line, last_line, true);
        by_one.set_spans(first_line, last_line, false);
        for (int line = 0; line < lines; ++line)
            for (int w = 0; w <= (dots - 1) / 64; ++w) {
                std::uint64_t want = 0;
                for (int d = 64 * w; d < std::min(dots, 64 * w + 64); ++d)
                    want |= std::uint64_t{plain[static_cast<std::size_t>(line)][static_cast<std::size_t>(d)]} << (d % 64);
                ASSERT_EQ(by_one.word(line, w), want) << "one by one, round " << round << " line " << line << " word " << w;
                ASSERT_EQ(by_four.word(line, w), want) << "four at a time, round " << round << " line " << line << " word " << w;
            }
    }
}

}  // namespace
