#include "raster/plot_loop.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/bands.h"
#include "device/card.h"
#include "gerber/plot_lists.h"
#include "platform/stop_signal.h"
#include "platform/transcript.h"
#include "raster/band.h"
#include "raster/band_pipeline.h"
#include "raster/indexed_raster.h"
#include "raster/kept_raster.h"
#include "raster/picture.h"
#include "raster/preview.h"
#include "raster/stamp.h"
#include "raster/stroke.h"

namespace raster {

std::string png_path;
std::string tiff_path;
void (*band_progress)(int done, int total) = nullptr;

std::int16_t current_band = 1;
std::int16_t previous_band = 1;
std::int16_t band_base_y = 0;
bool plot_finished = false;
bool plot_negative = false;
window band_window{};

using platform::line;

void clear_band(std::int16_t band)
{
    const int fill = plot_negative ? 0xFF : 0x00;
    for (int i = 0; i < device::lines_per_band; ++i)
        std::memset(band_line(band, i), fill, static_cast<std::size_t>(device::plot_line_length));
}

void set_band_window(window& w)
{
    w = window{0, static_cast<std::int16_t>(device::plot_line_length - 1), band_base_y,
               static_cast<std::int16_t>(band_base_y + device::mils_per_band)};
}

band_frame frame_of_set_up()
{
    const gerber::extents& e = gerber::plot_extents;
    const std::int32_t height = device::y_offset - (e.y_min - device::plot_margin);
    return {device::plot_line_length,
            device::x_offset,
            device::y_offset,
            device::mils_per_band,
            height / device::mils_per_band + 2,
            std::abs(e.y_max - e.y_min) + 2 * device::plot_margin};
}

namespace {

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

// The picture's text of a band, in two blocks used in turn as the band
// buffers are.
using picture_blocks = std::array<std::string, 2>;

platform::file_error plot_literally(const band_frame& frame, std::vector<std::unique_ptr<band_sink>> sinks,
                                   platform::output_set& outputs)
{
    const std::int32_t bands = frame.bands;
    const coverage::text_table text = coverage::table(marked_dot, clear_dot);
    std::array<coverage, 2> marked;
    picture_blocks pictures;
    band_pipeline pipeline(std::move(sinks));  // gone, its sinks stopped, before what they read
    for (std::int32_t k = 0; k < bands; ++k) {
        enter_band(k);
        const int buffer = current_band - 1;
        if (auto error = pipeline.release(buffer))
            return error;
        clear_band(current_band);
        rasterize_literally();
        coverage& dots = marked[static_cast<std::size_t>(buffer)];
        dots.reset(device::mils_per_band, device::plot_line_length);
        for (int i = 0; i < device::mils_per_band; ++i)
            dots.set_from_bytes(i, current_line(i));
        std::string& picture = pictures[static_cast<std::size_t>(buffer)];
        picture_text(dots, text, frame, picture);
        pipeline.post(buffer, {&dots, false, picture});
        if (band_progress)
            band_progress(k + 1, bands);
        leave_band(k, bands);
    }
    return pipeline.finish(outputs);
}

// Bands are started ahead, as many as the raster keeps in hand, and handed
// on in order as each is done; the transcript comes as the band walk writes
// it.
platform::file_error plot_indexed(const band_frame& frame, std::vector<std::unique_ptr<band_sink>> sinks,
                                  platform::output_set& outputs)
{
    const std::int32_t bands = frame.bands;
    const bool negative = plot_negative;  // then the features are the clear dots
    indexed_raster index(frame, negative);
    const int in_hand = index.in_hand();
    band_pipeline pipeline(std::move(sinks));  // gone, its sinks stopped, before what they read
    std::int32_t started = 0;
    auto start_until = [&](std::int32_t last) {
        for (; started < bands && started <= last; ++started) {
            enter_band(started);
            index.start(started, band_base_y);
            if (gerber::flash_list.head)
                line("all flashes done, now doing draws.");
            leave_band(started, bands);
        }
    };
    // The raster threads write each band's text as they finish it; this
    // loop only hands the bands on in order.
    for (std::int32_t k = 0; k < bands; ++k) {
        // Once the sinks are done with band k - 2, its place in the raster,
        // bits and text, is free for band k - 2 + in_hand.
        if (auto error = pipeline.release((k + in_hand - 2) % in_hand))
            return error;
        start_until(k - 2 + in_hand);
        const coverage& dots = index.finished(k);
        pipeline.post(k % in_hand, {&dots, negative, index.picture(k)});
        if (band_progress)
            band_progress(k + 1, bands);
    }
    return pipeline.finish(outputs);
}

platform::file_error plot_into(const band_frame& frame, std::vector<std::unique_ptr<band_sink>> sinks,
                               raster_path path, platform::output_set& outputs)
{
    plot_finished = false;
    return path == raster_path::indexed ? plot_indexed(frame, std::move(sinks), outputs)
                                        : plot_literally(frame, std::move(sinks), outputs);
}

}  // namespace

platform::file_error run_plot(const plot_choices& choices, raster_path path)
{
    plot_negative = choices.negative;
    const band_frame frame = frame_of_set_up();
    platform::file_error error;
    std::vector<std::unique_ptr<band_sink>> sinks;
    if (auto picture = open_picture(frame, error))
        sinks.push_back(std::move(picture));
    if (!error && !png_path.empty())
        if (auto png = open_png(png_path, frame, error))
            sinks.push_back(std::move(png));
    if (!error && !tiff_path.empty())
        if (auto tiff = open_tiff(tiff_path, frame, error))
            sinks.push_back(std::move(tiff));
    if (!error && preview_target) {
        preview_target->reset(frame);
        sinks.push_back(open_preview(*preview_target, frame));
    }
    if (!error && kept_target)
        sinks.push_back(open_kept(*kept_target, frame));
    // Every output is written in full before any replaces its earlier
    // file; a stop that comes after the last band still keeps them all.
    platform::output_set outputs;
    if (!error)
        error = plot_into(frame, std::move(sinks), path, outputs);
    if (!error) {
        platform::check_stop();
        error = outputs.commit();
    }
    if (!error) {
        device::wait_on_band(previous_band);
        line(" plot is done.");
    }
    device::shut_down_card();
    return error;
}

}  // namespace raster
