// The band in bits against a plain array of dots, on random runs and blocks:
// setting a run on one line or on several, testing a range, reading bytes in
// and writing text out.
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
        const int lines = pick(1, 6), dots = pick(1, 300);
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
        for (int n = pick(0, 3); n > 0; --n) {  // blocks of random bits, from a line of theirs on
            const int rows = pick(1, 8), width = pick(1, std::min(dots, 150)), words = (width + 63) / 64;
            std::vector<std::uint64_t> block(static_cast<std::size_t>(words + 2) * static_cast<std::size_t>(rows));
            int last_set = -1;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < width; ++c)
                    if (pick(0, 2) == 0) {
                        block[static_cast<std::size_t>(c / 64 + 1) * static_cast<std::size_t>(rows) +
                              static_cast<std::size_t>(r)] |= std::uint64_t{1} << (c % 64);
                        last_set = std::max(last_set, c);
                    }
            if (last_set < 0)
                continue;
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

}  // namespace
