// The band geometry derived from the plot's extents, the two band buffers,
// the VDS report and the band wait.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace device {

extern std::int16_t plot_margin;
extern std::uint8_t mils_per_line;
extern std::int16_t plot_line_length;  // bytes in every band line
extern std::int16_t x_offset;          // plot X of byte 0 of every line
extern std::int16_t y_offset;          // plot Y of line 0 of the first band
extern std::int16_t lines_per_band;
extern std::int16_t mils_per_band;

constexpr std::int32_t band_budget = 2400000;
constexpr std::int16_t most_lines_per_band = 100;

// Line addresses, one more than the most lines a band has; entries 0 to
// lines_per_band - 1 are in use. Each line is its own block of
// plot_line_length bytes, or null when it could not be had.
using band_array = std::array<std::uint8_t*, most_lines_per_band + 1>;
extern band_array band1_array;
extern band_array band2_array;

// Why the last set-up could not raster the plot; empty when it could.
extern std::string band_refusal;

// Set when the band being plotted has finished: true from init_proc on, as
// nothing during a plot clears it.
extern bool band_done;

struct vds_block {
    std::uint16_t version;
    std::uint16_t product_number;
    std::uint16_t product_revision;
    std::uint16_t max_buffer_low;
    std::uint16_t max_buffer_high;
    std::uint16_t flags;
    std::uint16_t error_status;
};

void setup_bands();
void vds_get_version(vds_block& block);
// The lowest `digits` hexadecimal digits of value, upper case, no line end.
void write_hex(std::uint32_t value, std::int16_t digits);
// One look at band_done, as nothing could set it meanwhile; before
// init_proc has set it, a logic_error rather than a wait without end.
void wait_on_band(std::int16_t band);

// Every used line of both buffers is there to be written into.
bool bands_complete();

// The geometry back to zero and both buffers given back and emptied.
void reset_bands();

}  // namespace device
