#include "raster/line_bytes.h"

#include <cstddef>

namespace raster {

namespace {

// The bits of each byte of `w` in the opposite order: the band's bits hold
// the first dot lowest.
std::uint64_t turned(std::uint64_t w)
{
    w = ((w >> 1) & 0x5555555555555555) | ((w & 0x5555555555555555) << 1);
    w = ((w >> 2) & 0x3333333333333333) | ((w & 0x3333333333333333) << 2);
    return ((w >> 4) & 0x0F0F0F0F0F0F0F0F) | ((w & 0x0F0F0F0F0F0F0F0F) << 4);
}

}  // namespace

void pack_line(const finished_band& band, int line, int width, bool marked_is_one, std::uint8_t* out)
{
    // A set bit is a marked dot unless the band holds a negative plot.
    const bool set_is_one = marked_is_one != band.set_is_clear;
    const std::uint64_t flip = set_is_one ? 0 : ~std::uint64_t{0};
    const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
    // Eight bytes at a time, a word of the band at once.
    for (std::size_t b = 0; b < bytes; b += 8) {
        const std::uint64_t eight = turned(band.dots->word(line, static_cast<int>(b / 8))) ^ flip;
        for (std::size_t i = 0; i < 8 && b + i < bytes; ++i)
            out[b + i] = static_cast<std::uint8_t>(eight >> (8 * i));
    }
    const int past = static_cast<int>(bytes) * 8 - width;
    if (past > 0) {
        const auto tail = static_cast<std::uint8_t>((1u << past) - 1);
        out[bytes - 1] = static_cast<std::uint8_t>(marked_is_one ? out[bytes - 1] & ~tail : out[bytes - 1] | tail);
    }
}

}  // namespace raster
