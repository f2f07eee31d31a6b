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

band_text band_lines(std::int16_t band)
{
    const device::band_array& lines = band == 1 ? device::band1_array : device::band2_array;
    return band_text(lines.data(), static_cast<std::size_t>(device::mils_per_band));
}

band_text band_to_text(std::int16_t band)
{
    // Eight dots at a time: each byte becomes clear_dot plus the step to
    // marked_dot times its bit 0, with no carry from one byte into the next.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const auto length = static_cast<std::size_t>(device::plot_line_length);
    const band_text lines = band_lines(band);
    for (std::uint8_t* dots : lines) {
        std::size_t c = 0;
        for (; c + 8 <= length; c += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, dots + c, 8);
            eight = ones * clear_dot + (eight & ones) * (marked_dot - clear_dot);
            std::memcpy(dots + c, &eight, 8);
        }
        for (; c < length; ++c)
            dots[c] = static_cast<std::uint8_t>(clear_dot + (marked_dot - clear_dot) * (dots[c] & 1));
    }
    return lines;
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

// The loop state and the transcript of band k, as the band walk keeps them.
void enter_band(std::int32_t k)
{
    platform::check_stop();
    current_band = k % 2 == 0 ? 1 : 2;
    band_base_y = static_cast<std::int16_t>(device::y_offset - k * device::mils_per_band);
    line("marking band # ", current_band, "   line # ", band_base_y);
    set_band_window(band_window);
}

void leave_band(std::int32_t k, std::int32_t bands)
{
    previous_band = current_band;
    current_band = current_band == 1 ? 2 : 1;
    plot_finished = k + 1 == bands;
    band_base_y = static_cast<std::int16_t>(band_base_y - device::mils_per_band);
}

platform::file_error plot_literally(std::vector<std::unique_ptr<band_sink>> sinks, std::int32_t bands)
{
    band_pipeline pipeline(std::move(sinks));
    for (std::int32_t k = 0; k < bands; ++k) {
        enter_band(k);
        if (auto error = pipeline.release(current_band - 1))
            return error;
        clear_band(current_band);
        rasterize_literally();
        pipeline.post(current_band - 1, band_to_text(current_band));
        if (band_progress)
            band_progress(k + 1, bands);
        leave_band(k, bands);
    }
    return pipeline.finish();
}

// Bands are started ahead, as many as the raster keeps in hand, and turned
// into text in the two band buffers in turn as each is done; the transcript
// comes as the band walk writes it.
platform::file_error plot_indexed(std::vector<std::unique_ptr<band_sink>> sinks, std::int32_t bands)
{
    indexed_raster index(bands);
    band_pipeline pipeline(std::move(sinks));
    std::int32_t started = 0;
    for (std::int32_t k = 0; k < bands; ++k) {
        for (; started < bands && started < k + index.in_hand(); ++started) {
            enter_band(started);
            index.start(started, band_base_y);
            if (gerber::flash_list.head)
                line("all flashes done, now doing draws.");
            leave_band(started, bands);
        }
        const std::int16_t band = k % 2 == 0 ? 1 : 2;
        if (auto error = pipeline.release(band - 1))
            return error;
        const band_text text = band_lines(band);
        index.write_text(k, text);
        pipeline.post(band - 1, text);
        if (band_progress)
            band_progress(k + 1, bands);
    }
    return pipeline.finish();
}

platform::file_error plot_into(std::vector<std::unique_ptr<band_sink>> sinks, raster_path path)
{
    const std::int32_t bands = band_count();
    plot_finished = false;
    return path == raster_path::indexed ? plot_indexed(std::move(sinks), bands)
                                        : plot_literally(std::move(sinks), bands);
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
