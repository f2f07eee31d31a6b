// The band being filled: loop state shared by the plot loop, the stamps and
// the strokes.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/bands.h"
#include "raster/coverage.h"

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
extern bool plot_negative;  // the plot being made is a negative: set by run_plot
extern window band_window;

inline std::uint8_t* band_line(std::int16_t band, int i)
{
    return (band == 1 ? device::band1_array : device::band2_array)[static_cast<std::size_t>(i)];
}

// Line i of the current band.
inline std::uint8_t* current_line(int i) { return band_line(current_band, i); }

// The band geometry of one plot, copied from the band set-up as the plot
// starts: what the raster threads and the sinks read in place of the
// set-up's globals, which only the plot loop reads during a plot.
struct band_frame {
    std::int16_t line_length;    // dots in every band line
    std::int16_t x_offset;       // plot X of dot 0 of every line
    std::int16_t y_offset;       // plot Y of line 0 of the first band
    std::int16_t mils_per_band;  // lines in every band
    std::int32_t bands;
    std::int32_t height;  // of the plot with its margins, as the picture's header gives it
};

// The frame of the last band set-up; the plot loop's.
band_frame frame_of_set_up();

// A finished band as it is handed on.
struct finished_band {
    const coverage* dots;  // its lines, line 0 lowest
    bool set_is_clear;     // a set bit is a clear dot (a negative plot's features)
    // Its lines as picture.dat holds them, highest first.
    std::string_view picture;
};

void clear_band(std::int16_t band);
void set_band_window(window& w);

}  // namespace raster
