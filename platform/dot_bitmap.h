// A plot's whole raster, one bit a dot, as the plot kept it: what the raster
// loupe shows and saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct dot_bitmap {
    int width = 0, height = 0;  // dots
    int band_lines = 1;         // lines a band had: the strips of a saved TIFF
    int x0 = 0, y_top = 0;      // plot X of column 0 and plot Y of row 0, a dot a mil
    std::size_t words_per_row = 0;
    // Row after row from the top; dot x of a row is bit x % 64 of its word
    // x / 64, set when the dot is marked; the bits past the width are clear.
    std::vector<std::uint64_t> words;

    dot_bitmap() = default;
    dot_bitmap(int dots_wide, int dots_high, int lines_a_band)
        : width(dots_wide), height(dots_high), band_lines(lines_a_band),
          words_per_row((static_cast<std::size_t>(dots_wide) + 63) / 64),
          words(words_per_row * static_cast<std::size_t>(dots_high), 0)
    {
    }

    const std::uint64_t* row(int y) const { return words.data() + static_cast<std::size_t>(y) * words_per_row; }
    std::uint64_t* row(int y) { return words.data() + static_cast<std::size_t>(y) * words_per_row; }
    bool dot(int x, int y) const { return (row(y)[x >> 6] >> (x & 63)) & 1; }
};

}  // namespace platform
