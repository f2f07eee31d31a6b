// What a plot through the band index reads, gathered once by the plot loop
// as the plot starts into one object that nothing changes after: the band
// geometry, the negative option, the aperture bitmaps as runs and the sorted
// lists. The raster threads read it through a const reference, so that no
// thread but the plot loop reads a global during a plot.
#pragma once

#include "raster/aperture_runs.h"
#include "raster/band.h"
#include "raster/band_index.h"
#include "raster/task_pool.h"

namespace raster {

struct plot_job {
    band_frame frame;
    bool negative;  // the features are then the clear dots
    aperture_shapes shapes;
    band_index features;
};

// From the aperture table and the plot lists as they are now, the lists
// sorted side by side on `pool`. The plot loop's.
plot_job gather_plot_job(const band_frame& frame, bool negative, task_pool& pool);

}  // namespace raster
