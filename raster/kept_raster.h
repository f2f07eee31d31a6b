// The plot kept whole as bits while it is written, for the raster loupe,
// and the pictures made again from it.
#pragma once

#include <string>

#include "platform/dot_bitmap.h"
#include "platform/files.h"
#include "platform/window_system.h"

namespace raster {

// When set, every plot also keeps its raster here, sized for it anew. The
// plot's sink thread writes it while the plot runs; it is read once run_plot
// has returned, when that thread is gone.
extern platform::dot_bitmap* kept_target;

// The kept raster written as a TIFF or a PNG, as a plot writes it.
[[nodiscard]] platform::file_error save_raster(const platform::dot_bitmap& raster, const std::string& path,
                                               platform::raster_format format);

}  // namespace raster
