// The band being filled: loop state shared by the plot loop, the stamps and
// the strokes.
#pragma once

#include <cstdint>
#include <span>

#include "device/bands.h"

namespace raster {

// Column and line bounds of the band being filled.
struct window {
    std::int16_t first_column;
    std::int16_t last_column;
    std::int16_t first_y;
    std::int16_t end_y;
};

extern std::int16_t current_band;   // 1 or 2: the buffer being filled
extern std::int16_t previous_band;  // the buffer of the band just finished
extern std::int16_t band_base_y;    // plot Y of line 0 of the current band
extern bool plot_finished;
extern window band_window;

inline std::uint8_t* band_line(std::int16_t band, int i)
{
    return (band == 1 ? device::band1_array : device::band2_array)[static_cast<std::size_t>(i)];
}

// Line i of the current band.
inline std::uint8_t* current_line(int i) { return band_line(current_band, i); }

// A finished band as it is handed on: its lines, line 0 lowest, one byte a
// dot, marked_dot where the dot is marked and clear_dot where it is not.
using band_text = std::span<std::uint8_t* const>;
constexpr std::uint8_t marked_dot = '*';
constexpr std::uint8_t clear_dot = ' ';
// The bit of a band_text byte that is set for marked_dot only.
constexpr std::uint8_t marked_bit = 0x08;
static_assert((marked_dot & marked_bit) && !(clear_dot & marked_bit));

void clear_band(std::int16_t band);
band_text band_lines(std::int16_t band);
// The lines of `band`, a dot marked by bit 0 of its byte, turned into text.
band_text band_to_text(std::int16_t band);
void set_band_window(window& w);

}  // namespace raster
