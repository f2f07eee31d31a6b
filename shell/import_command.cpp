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

}  // namespace

command_result import_command()
{
    return from_dialog("Import RS-274X file", "*.gbr", "Import", import_from);
}

command_result import_from(const std::string& path)
{
    std::string text;
    if (platform::file_error error = platform::read_whole_file(platform::files(), path, text, importer::limits::input))
        return report_file_error(error);
    importer::conversion converted;
    try {
        converted = importer::convert_rs274x(text);
    } catch (const importer::import_error& e) {
        const std::string fault = importer::located(path, e);
        window().message_box(fault, "Kavrolex");
        window().show_status("Failed: " + fault);
        return command_result::file_failed;
    }
    const std::string name = file_name_of(path);
    const std::vector<std::string> summary = importer::summary_lines(converted.counts);
    platform::line("Imported ", name, ": ", summary.front());
    for (std::size_t i = 1; i < summary.size(); ++i)
        platform::line("  ", summary[i]);
    window().import_summary(name, summary);

    start_new_job();
    platform::line("opening aperture file");
    if (command_result r = read_apertures(*platform::memory_input(std::move(converted.apertures)), name);
        r != command_result::done)
        return r;
    const command_result r = read_gerber(*platform::memory_input(std::move(converted.plot)), name);
    if (r == command_result::done)
        window().show_status("Imported " + name + ": " + summary.front());
    return r;
}

}  // namespace shell
