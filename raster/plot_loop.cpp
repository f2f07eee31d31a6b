#include "raster/plot_loop.h"

#include <cstring>
#include <optional>
#include <vector>

#include "device/bands.h"
#include "device/card.h"
#include "gerber/plot_lists.h"
#include "platform/stop_signal.h"
#include "platform/transcript.h"
#include "raster/band.h"
#include "raster/band_pipeline.h"
#include "raster/indexed_raster.h"
#include "raster/picture.h"
#include "raster/preview.h"
#include "raster/stamp.h"
#include "raster/stroke.h"
#include "shell/options.h"

namespace raster {

std::string png_path;
void (*band_progress)(int done, int total) = nullptr;

std::int16_t current_band = 1;
std::int16_t previous_band = 1;
std::int16_t band_base_y = 0;
bool plot_finished = false;
window band_window{};

using platform::line;

void clear_band(std::int16_t band)
{
    const int fill = shell::plot_options.negative ? 0xFF : 0x00;
    for (int i = 0; i < device::lines_per_band; ++i)
        std::memset(band_line(band, i), fill, static_cast<std::size_t>(device::plot_line_length));
}

void set_band_window(window& w)
{
    w = window{0, static_cast<std::int16_t>(device::plot_line_length - 1), band_base_y,
               static_cast<std::int16_t>(band_base_y + device::mils_per_band)};
}

namespace {

std::int32_t band_count()
{
    std::int32_t height = device::y_offset - (gerber::plot_extents.y_min - device::plot_margin);
    return height / device::mils_per_band + 2;
}

void rasterize_literally()
{
    for (const gerber::flash_rec* flash = gerber::flash_list.head; flash; flash = flash->next)
        stamp_flash(*flash, band_window);
    if (gerber::flash_list.head)
        line("all flashes done, now doing draws.");
    for (const gerber::draw_rec* draw = gerber::draw_list.head; draw; draw = draw->next)
        stroke_draw(*draw, band_window);
}

platform::file_error plot_into(std::vector<std::unique_ptr<band_sink>> sinks, raster_path path)
{
    band_pipeline pipeline(std::move(sinks));
    const std::int32_t bands = band_count();
    std::optional<indexed_raster> index;
    if (path == raster_path::indexed)
        index.emplace(bands);
    current_band = 1;
    band_base_y = device::y_offset;
    plot_finished = false;
    const std::int32_t bottom = gerber::plot_extents.y_min - device::plot_margin;
    for (std::int32_t k = 0; !plot_finished; ++k) {
        platform::check_stop();
        line("marking band # ", current_band, "   line # ", band_base_y);
        if (auto error = pipeline.release(current_band))
            return error;
        set_band_window(band_window);
        if (index) {
            index->rasterize(k);
            if (gerber::flash_list.head)
                line("all flashes done, now doing draws.");
        } else {
            clear_band(current_band);
            rasterize_literally();
        }
        pipeline.post(current_band);
        if (band_progress)
            band_progress(k + 1, bands);
        previous_band = current_band;
        current_band = current_band == 1 ? 2 : 1;
        if (band_base_y < bottom)
            plot_finished = true;
        band_base_y = static_cast<std::int16_t>(band_base_y - device::mils_per_band);
    }
    return pipeline.finish();
}

}  // namespace

platform::file_error run_plot() { return run_plot(raster_path::indexed); }

platform::file_error run_plot(raster_path path)
{
    platform::file_error error;
    std::vector<std::unique_ptr<band_sink>> sinks;
    if (auto picture = open_picture(error))
        sinks.push_back(std::move(picture));
    if (!error && !png_path.empty())
        if (auto png = open_png(png_path, band_count(), error))
            sinks.push_back(std::move(png));
    if (!error && preview_target)
        sinks.push_back(open_preview(*preview_target));
    if (!error)
        error = plot_into(std::move(sinks), path);
    if (!error) {
        device::wait_on_band(previous_band);
        line(" plot is done.");
    }
    device::shut_down_card();
    return error;
}

}  // namespace raster
