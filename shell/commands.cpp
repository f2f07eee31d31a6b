#include "shell/commands.h"

#include <memory>
#include <string>

#include "apertures/aperture_list.h"
#include "device/bands.h"
#include "platform/services.h"
#include "platform/transcript.h"
#include "raster/plot_loop.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/preview.h"

namespace shell {

using platform::command_result;

command_result report_file_error(const platform::file_error& error)
{
    window().message_box(error.path + ": error " + std::to_string(error.number) + ": " + error.text, "Kavrolex");
    return command_result::file_failed;
}

platform::file_error read_text(platform::input_file& file, std::int32_t (*read)(apertures::text_reader&),
                               std::int32_t& count)
{
    apertures::text_reader reader(file);
    count = read(reader);
    return reader.error();
}

bool refused_without_apertures()
{
    if (apertures_loaded)
        return false;
    window().message_box("You must load Apertures first!", "Help");
    return true;
}

command_result aperture_command()
{
    std::optional<std::string> path = window().open_file_dialog("*.apl");
    if (!path)
        return command_result::done;
    return aperture_from(*path);
}

command_result aperture_from(const std::string& path)
{
    platform::line("opening aperture file");
    platform::file_error error;
    std::unique_ptr<platform::input_file> file = platform::files().open_read(path, error);
    if (!file)
        return report_file_error(error);
    return read_apertures(*file);
}

command_result read_apertures(platform::input_file& file)
{
    std::int32_t n = 0;
    if (platform::file_error error = read_text(file, apertures::read_aperture_list, n))
        return report_file_error(error);
    set_status_line(id_apertures_line, std::to_string(n) + " Apertures read in.");
    apertures_loaded = true;
    window().repaint();
    return command_result::done;
}

command_result plot_command()
{
    if (refused_without_apertures())
        return command_result::done;
    if (!gerber_loaded) {
        window().message_box("You must load Gerber data first!", "Help");
        return command_result::done;
    }
    if (!device::band_refusal.empty()) {
        window().message_box(device::band_refusal, "Help");
        return command_result::done;
    }
    if (!device::bands_complete()) {
        window().message_box("Band memory is incomplete: a band line could not be allocated.", "Help");
        return command_result::done;
    }
    raster::preview_grid preview = raster::preview_grid::for_plot(preview_width, preview_height);
    raster::preview_target = &preview;
    raster::band_progress = [](int done, int total) { window().progress(done, total); };
    platform::file_error error = raster::run_plot();
    raster::preview_target = nullptr;
    raster::band_progress = nullptr;
    if (error)
        return report_file_error(error);
    preview_raster(preview);
    window().repaint();
    return command_result::done;
}

void negative_clicked() { plot_options.negative = window().is_checked(id_negative); }

void mirror_clicked() { plot_options.mirror = window().is_checked(id_mirror); }

void scale_clicked() { plot_options.scale = window().is_checked(id_scale) ? 2 : 1; }

}  // namespace shell
