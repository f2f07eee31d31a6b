// The import: an RS-274X file converted in memory, then loaded through the
// Aperture and Gerber commands as the two converted files would be.
#include <memory>
#include <string>

#include "apertures/aperture_table.h"
#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "importer/rs274x.h"
#include "importer/summary_lines.h"
#include "platform/services.h"
#include "platform/transcript.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/options.h"

namespace shell {

using platform::command_result;

namespace {

// A modern file carries its own apertures: what earlier loads left is given
// back, as at start-up, but the card and the check boxes stay as they are.
void start_new_job()
{
    gerber::reset_plot_lists();
    apertures::reset_aperture_table();
    device::reset_bands();
    apertures_loaded = false;
    gerber_loaded = false;
}

std::string file_name_of(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

command_result import_command()
{
    std::optional<std::string> path = window().open_file_dialog("*.gbr");
    if (!path)
        return command_result::done;
    return import_from(*path);
}

command_result import_from(const std::string& path)
{
    std::string text;
    if (platform::file_error error = platform::read_whole_file(platform::files(), path, text))
        return report_file_error(error);
    importer::conversion converted;
    try {
        converted = importer::convert_rs274x(text);
    } catch (const importer::import_error& e) {
        window().message_box(path + (e.line ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what(),
                             "Kavrolex");
        return command_result::file_failed;
    }
    const std::vector<std::string> summary = importer::summary_lines(converted.counts);
    platform::line("Imported ", file_name_of(path), ": ", summary.front());
    for (std::size_t i = 1; i < summary.size(); ++i)
        platform::line("  ", summary[i]);

    start_new_job();
    platform::line("opening aperture file");
    if (command_result r = read_apertures(*platform::memory_input(std::move(converted.apertures)));
        r != command_result::done)
        return r;
    return read_gerber(*platform::memory_input(std::move(converted.plot)));
}

}  // namespace shell
