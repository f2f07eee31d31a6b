/*
 * Gathers a plot's job; the aperture shapes come first, because sorting the flashes and draws into
 * bands takes them.
 */
#include "raster/plot_job.h"

#include "apertures/aperture_table.h"
#include "gerber/plot_lists.h"

namespace raster {

plot_job gather_plot_job(const band_frame& frame, bool negative, task_pool& pool)
{
    plot_job job{frame, negative, shapes_of(apertures::aperture_table), {}};
    job.features = index_features(gerber::flash_list.head, gerber::draw_list.head, job.shapes, frame, pool);
    return job;
}

}  // namespace raster
