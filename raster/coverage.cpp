#include "raster/coverage.h"

#include <bit>
#include <cstring>

namespace raster {

void coverage::reset(int lines, int dots)
{
    lines_ = lines;
    dots_ = dots;
    words_.assign(spare_lines + static_cast<std::size_t>(lines) * ((static_cast<std::size_t>(dots) + 63) / 64 + 1), 0);
    span_firsts_.assign(spare_lines + static_cast<std::size_t>(lines), 0);
    span_lasts_.assign(spare_lines + static_cast<std::size_t>(lines), 0);
}

coverage::text_table coverage::table(std::uint8_t set, std::uint8_t clear)
{
    text_table t{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        std::uint8_t eight[8];
        for (unsigned i = 0; i < 8; ++i)
            eight[i] = (bits >> i) & 1 ? set : clear;
        std::memcpy(&t[bits], eight, 8);
    }
    return t;
}

void coverage::set_from_bytes(int line, const std::uint8_t* bytes)
{
    const auto dots = static_cast<std::size_t>(dots_);
    std::size_t c = 0;
    // The multiply gathers bit 0 of eight bytes into the top byte, the first
    // byte lowest, with no carries between the partial products.
    for (; c + 8 <= dots; c += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes + c, 8);
        const std::uint64_t bits = ((eight & 0x0101010101010101u) * 0x0102040810204080u) >> 56;
        column(static_cast<int>(c / 64))[line] |= bits << (c % 64);
    }
    for (; c < dots; ++c)
        column(static_cast<int>(c / 64))[line] |= std::uint64_t{bytes[c] & 1u} << (c % 64);
}

namespace {

// Words 0 to W - 1 of `lines` lines of a block ORed in shifted up by
// `shift`, 1 to 63, into words 0 to W of the lines at `out`. Each block word
// is read once and carries its high bits to the next output word in a
// register, and the zeros about the block are not read at all: a stamp a
// word or two wide otherwise reads twice the words it has, and stamps are
// most of a board's words. Word W takes the last carry even when it is
// empty, rather than after a branch on where the stamp falls: that word is
// then at most the spare column, and ORing nothing leaves it clear.
template <int W>
void shifted_block(std::uint64_t* __restrict out, std::size_t out_stride, const std::uint64_t* __restrict in,
                   std::size_t in_stride, int lines, int shift)
{
    for (int i = 0; i < lines; ++i) {
        std::uint64_t carry = 0;
        for (int k = 0; k < W; ++k) {
            const std::uint64_t v = in[static_cast<std::size_t>(k) * in_stride + static_cast<std::size_t>(i)];
            out[static_cast<std::size_t>(k) * out_stride + static_cast<std::size_t>(i)] |= v << shift | carry;
            carry = v >> (64 - shift);
        }
        out[static_cast<std::size_t>(W) * out_stride + static_cast<std::size_t>(i)] |= carry;
    }
}

// Calls test(word, mask) for the words of dots first to end - 1 in turn,
// each with the mask of the dots it holds, until one gives `stop`.
template <class Test>
bool words_until(const coverage& dots, int line, int first, int end, bool stop, Test test)
{
    const coverage::word_run r = coverage::words_of(first, end - 1);
    for (int w = r.w0; w <= r.w1; ++w) {
        if (test(dots.word(line, w), r.mask(w)) == stop)
            return true;
    }
    return false;
}

}  // namespace

bool coverage::any(int line, int first, int end) const
{
    return first < end &&
           words_until(*this, line, first, end, true, [](std::uint64_t w, std::uint64_t m) { return (w & m) != 0; });
}

bool coverage::all(int line, int first, int end) const
{
    return first >= end ||
           !words_until(*this, line, first, end, false, [](std::uint64_t w, std::uint64_t m) { return (w & m) == m; });
}

int coverage::count(int line, int first, int end) const
{
    if (first >= end)
        return 0;
    const word_run r = words_of(first, end - 1);
    int n = 0;
    for (int w = r.w0; w <= r.w1; ++w)
        n += std::popcount(word(line, w) & r.mask(w));
    return n;
}

void coverage::set_block(int first_line, int lines, int first, int last, const std::uint64_t* block,
                         std::size_t stride)
{
    if (last < first)
        return;  // a bitmap of no set dot
    const int w0 = first >> 6, shift = first & 63, words = (last >> 6) - w0 + 1;
    const int width = ((last - first) >> 6) + 1;  // the block's words that hold set dots
    const auto out_stride = static_cast<std::size_t>(lines_);
    std::uint64_t* const out = column(w0) + first_line;
    if (shift != 0) {
        switch (width) {
        case 1: shifted_block<1>(out, out_stride, block + stride, stride, lines, shift); return;
        case 2: shifted_block<2>(out, out_stride, block + stride, stride, lines, shift); return;
        case 3: shifted_block<3>(out, out_stride, block + stride, stride, lines, shift); return;
        default: break;
        }
    }
    for (int j = 0; j < words; ++j) {
        std::uint64_t* const to = out + static_cast<std::size_t>(j) * out_stride;
        const std::uint64_t* low = block + static_cast<std::size_t>(j) * stride;
        const std::uint64_t* high = low + stride;
        if (shift == 0) {
            for (int i = 0; i < lines; ++i)
                to[i] |= high[i];
        } else {
            for (int i = 0; i < lines; ++i)
                to[i] |= high[i] << shift | low[i] >> (64 - shift);
        }
    }
}

void coverage::write_text(int line, std::size_t count, std::uint8_t* out, const text_table& text) const
{
    // The line's words read through locals: the text's byte stores could
    // otherwise be this object's members, read again after each.
    const std::uint64_t* const first = column(0) + line;
    const auto stride = static_cast<std::size_t>(lines_);
    auto words = [first, stride](std::size_t w) { return first[w * stride]; };
    std::size_t c = 0;
    for (; c + 64 <= count; c += 64) {
        const std::uint64_t w = words(c / 64);
        if (w == 0 || w == ~std::uint64_t{0}) {
            // Sixty-four dots alike, as most are on any board: one text
            // eight times over, in wide stores.
            const std::uint64_t eight = text[w & 0xFF];
            const std::uint64_t sixteen[2] = {eight, eight};
            for (unsigned b = 0; b < 4; ++b)
                std::memcpy(out + c + 16 * b, sixteen, 16);
            continue;
        }
        for (unsigned b = 0; b < 8; ++b)
            std::memcpy(out + c + 8 * b, &text[(w >> (8 * b)) & 0xFF], 8);
    }
    for (; c + 8 <= count; c += 8)  // the last, partial word
        std::memcpy(out + c, &text[(words(c / 64) >> (c % 64)) & 0xFF], 8);
    for (; c < count; ++c) {
        const std::uint64_t eight = text[(words(c / 64) >> (c % 64)) & 1];
        out[c] = static_cast<std::uint8_t>(eight & 0xFF);
    }
}

}  // namespace raster
