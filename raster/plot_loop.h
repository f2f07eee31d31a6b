// The plot: the raster built band by band, each band appended to the picture
// as it is finished.
#pragma once

#include <string>

#include "platform/files.h"

namespace raster {

// Also write the whole raster as a PNG to this path; empty for none.
extern std::string png_path;
// Also write it as a TIFF to this path; empty for none.
extern std::string tiff_path;

// Told after every band how many of the plot's bands are done; none when null.
extern void (*band_progress)(int done, int total);

// The operator's choices that the raster reads: the shell keeps them and
// hands them to every plot.
struct plot_choices {
    bool negative = false;  // the plot is a negative image
};

// How the bands are rastered: through the band index, several at once, or
// by the literal walk of every flash and draw in every band into the two
// band buffers in turn, kept as the reference the index is checked against.
enum class raster_path { indexed, literal };

// Failures to create, write or commit any output are returned; the outputs
// are committed together, so every earlier one then stays as it was, and the
// card is shut down all the same.
[[nodiscard]] platform::file_error run_plot(const plot_choices& choices, raster_path path = raster_path::indexed);

}  // namespace raster
