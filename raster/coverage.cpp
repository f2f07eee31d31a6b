#include "raster/coverage.h"

#include <cstring>

namespace raster {

void coverage::reset(int lines, int dots)
{
    dots_ = dots;
    stride_ = (static_cast<std::size_t>(dots) + 63) / 64;
    words_.assign(static_cast<std::size_t>(lines) * stride_, 0);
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

void coverage::write_text(int line, std::uint8_t* out, const text_table& text) const
{
    const std::uint64_t* words = line_words(line);
    const auto dots = static_cast<std::size_t>(dots_);
    std::size_t c = 0;
    for (; c + 64 <= dots; c += 64) {
        const std::uint64_t w = words[c / 64];
        for (unsigned b = 0; b < 8; ++b)
            std::memcpy(out + c + 8 * b, &text[(w >> (8 * b)) & 0xFF], 8);
    }
    for (; c + 8 <= dots; c += 8)  // the last, partial word
        std::memcpy(out + c, &text[(words[c / 64] >> (c % 64)) & 0xFF], 8);
    for (; c < dots; ++c) {
        const std::uint64_t eight = text[(words[c / 64] >> (c % 64)) & 1];
        out[c] = static_cast<std::uint8_t>(eight & 0xFF);
    }
}

}  // namespace raster
