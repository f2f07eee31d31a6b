// Where a band's features lie, one bit a dot, while the band is rastered;
// a band in bits stays in a core's own cache, and a run of dots is a few
// word stores. Turned into band text line by line once the band is done.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace raster {

class coverage {
public:
    // `lines` lines of `dots` dots, all clear.
    void reset(int lines, int dots);
    // Dots first to last of `line`, 0 <= first <= last < dots.
    void set(int line, int first, int last) { set_lines(line, line, first, last); }
    // The same dots of lines first_line to last_line.
    void set_lines(int first_line, int last_line, int first, int last)
    {
        const int w0 = first >> 6, w1 = last >> 6;
        const std::uint64_t from = ~std::uint64_t{0} << (first & 63);
        const std::uint64_t to = ~std::uint64_t{0} >> (63 - (last & 63));
        for (int line = first_line; line <= last_line; ++line) {
            std::uint64_t* words = line_words(line);
            if (w0 == w1) {
                words[w0] |= from & to;
                continue;
            }
            words[w0] |= from;
            for (int w = w0 + 1; w < w1; ++w)
                words[w] = ~std::uint64_t{0};
            words[w1] |= to;
        }
    }
    // Dot i of `line` for every byte i of `bytes` whose bit 0 is set.
    void set_from_bytes(int line, const std::uint8_t* bytes);

    // Dot d of a line is bit d % 64 of word d / 64; bits past the line are clear.
    const std::uint64_t* line_words(int line) const
    {
        return words_.data() + static_cast<std::size_t>(line) * stride_;
    }
    // Whether any dot, or every dot, from first to end - 1 of `line` is set.
    bool any(int line, int first, int end) const;
    bool all(int line, int first, int end) const;

    // Eight dots at a time, the first in the lowest byte: their text.
    using text_table = std::array<std::uint64_t, 256>;
    static text_table table(std::uint8_t set, std::uint8_t clear);
    // The first `count` dots of `line` as text at `out`.
    void write_text(int line, std::size_t count, std::uint8_t* out, const text_table& text) const;

private:
    std::uint64_t* line_words(int line) { return words_.data() + static_cast<std::size_t>(line) * stride_; }

    std::vector<std::uint64_t> words_;
    std::size_t stride_ = 0;  // words a line
    int dots_ = 0;
};

}  // namespace raster
