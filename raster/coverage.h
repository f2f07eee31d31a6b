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
    // The words that dots first to last of a line lie in, w0 to w1, and
    // the masks of those dots in the first and in the last of them.
    struct word_run {
        int w0, w1;
        std::uint64_t from, to;
        std::uint64_t mask(int w) const
        {
            return (w == w0 ? from : ~std::uint64_t{0}) & (w == w1 ? to : ~std::uint64_t{0});
        }
    };
    static word_run words_of(int first, int last)
    {
        return {first >> 6, last >> 6, ~std::uint64_t{0} << (first & 63), ~std::uint64_t{0} >> (63 - (last & 63))};
    }

    // `lines` lines of `dots` dots, all clear.
    void reset(int lines, int dots);
    // Dots first to last of `line`, 0 <= first <= last < dots.
    void set(int line, int first, int last)
    {
        const word_run r = words_of(first, last);
        std::uint64_t* word = column(r.w0) + line;
        if (r.w1 - r.w0 <= 1) {
            // Both words ORed, the second with nothing when the run ends in
            // the first (the spare column takes that of a line's last word):
            // no branch on where a short run falls.
            const std::uint64_t two = std::uint64_t{0} - static_cast<std::uint64_t>(r.w1 - r.w0);  // all ones or none
            word[0] |= r.from & (r.to | two);
            word[lines_] |= r.to & two;
            return;
        }
        *word |= r.from;
        for (int w = r.w0 + 1; w < r.w1; ++w)
            *(word += lines_) = ~std::uint64_t{0};
        word[lines_] |= r.to;
    }
    // The same dots of lines first_line to last_line.
    void set_lines(int first_line, int last_line, int first, int last)
    {
        const word_run r = words_of(first, last);
        std::uint64_t* words = column(r.w0);
        for (int w = r.w0; w <= r.w1; ++w, words += lines_) {
            const std::uint64_t mask = r.mask(w);
            int line = first_line;
            for (; line + 3 <= last_line; line += 4) {  // four lines a step, which compilers OR two at a time
                words[line] |= mask;
                words[line + 1] |= mask;
                words[line + 2] |= mask;
                words[line + 3] |= mask;
            }
            for (; line <= last_line; ++line)
                words[line] |= mask;
        }
    }
    // `lines` lines of a block of bits ORed in from line `first_line`, the
    // block's dot 0 at dot `first` and its last set dot at dot `last`. Word
    // j of block line i is block[(j + 1) * stride + i], and the words just
    // before the first and past the last, j = -1 and j = the block's width
    // in words, are 0: a shifted word takes its low bits from them.
    void set_block(int first_line, int lines, int first, int last, const std::uint64_t* block, std::size_t stride);
    // The spans of a walk of lines, one a line, gathered first and set
    // together: span_firsts()[line] and span_lasts()[line] hold the span of
    // `line`. Each span of lines first_line to last_line is then set
    // clamped to the line: a span wholly left of it sets nothing, and a
    // reversed one the two dots ending at its last (dot 0 alone when that is
    // dot 0); a walk of no lines, last_line below first_line, sets nothing.
    // Four lines at a time where the processor has the wide shifts that
    // takes: the spans a walk gives a band line by line are most of a
    // board's work. The fours are taken down from last_line - 1, as a slab
    // walk from last_line stores them, so that each load of four finds them
    // in one store.
    int* span_firsts() { return span_firsts_.data() + spare_lines; }
    int* span_lasts() { return span_lasts_.data() + spare_lines; }
    void set_spans(int first_line, int last_line) { set_spans(first_line, last_line, wide_spans()); }
    // The same, four lines at a time or not (when `four` and the processor
    // can: whether it can is wide_spans()).
    void set_spans(int first_line, int last_line, bool four);
    static bool wide_spans();

    // Word w of `line` (as word() reads it) made `bits`.
    void set_word(int line, int w, std::uint64_t bits) { column(w)[line] = bits; }
    // Dot i of `line` for every byte i of `bytes` whose bit 0 is set.
    void set_from_bytes(int line, const std::uint8_t* bytes);

    // Dot d of a line is bit d % 64 of its word d / 64; bits past the line
    // are clear.
    std::uint64_t word(int line, int w) const { return column(w)[line]; }
    // Whether any dot, or every dot, from first to end - 1 of `line` is set.
    bool any(int line, int first, int end) const;
    bool all(int line, int first, int end) const;
    // How many dots from first to end - 1 of `line` are set.
    int count(int line, int first, int end) const;

    // Eight dots at a time, the first in the lowest byte: their text.
    using text_table = std::array<std::uint64_t, 256>;
    static text_table table(std::uint8_t set, std::uint8_t clear);
    // The first `count` dots of `line` as text at `out`.
    void write_text(int line, std::size_t count, std::uint8_t* out, const text_table& text) const;

private:
    // Word w of every line, the lines side by side: the few words a feature
    // covers on each of its lines lie together.
    std::uint64_t* column(int w)
    {
        return words_.data() + spare_lines + static_cast<std::size_t>(w) * static_cast<std::size_t>(lines_);
    }
    const std::uint64_t* column(int w) const
    {
        return words_.data() + spare_lines + static_cast<std::size_t>(w) * static_cast<std::size_t>(lines_);
    }

    void set_spans_by_four(int first_line, int last_line);
    void set_span_at(int line);  // the gathered span of `line`, clamped

    // Before line 0, room for four lines read and ORed from three lines
    // below it, their masks empty there.
    static constexpr std::size_t spare_lines = 3;
    // The spare lines, the columns and one spare column, always clear.
    std::vector<std::uint64_t> words_;
    std::vector<int> span_firsts_, span_lasts_;  // the spare lines, then a line each
    int lines_ = 0;
    int dots_ = 0;
};

}  // namespace raster
