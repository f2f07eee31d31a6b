/*
 * Carries out the window's commands: loading an aperture list, running a plot and storing the
 * check box options. A load passes from the dialog to the opened file to its reader, and each
 * stage returns the result of the next. Failures and refusals end in a message box and a status
 * text. A plot starts only when both load flags are set and the bands are usable, and a guard
 * object holds the window and the raster hooks in their plotting state while it runs.
 */
#include "shell/commands.h"

#include <memory>
#include <optional>
#include <string>

#include "apertures/aperture_list.h"
#include "device/bands.h"
#include "platform/services.h"
#include "platform/transcript.h"
#include "raster/band.h"
#include "raster/kept_raster.h"
#include "raster/picture.h"
#include "raster/plot_loop.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/plot_listing.h"
#include "shell/preview.h"

namespace shell {

using platform::command_result;

command_result report_file_error(const platform::file_error& error)
{
    const std::string text = platform::describe(error);
    window().message_box(text, "Kavrolex");
    window().show_status("Failed: " + text);
    return command_result::file_failed;
}

// The result is done, not file_failed: a refusal counts as a command dealt with, just as a
// cancelled dialog does.
command_result refuse(std::string_view command, std::string_view why)
{
    window().message_box(why, "Help");
    window().show_status(std::string(command) + " refused: " + std::string(why));
    return command_result::done;
}

std::string file_name_of(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // "jobs/top.apl" gives "top.apl"; a path without a slash is returned whole, and one that ends
    // in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

platform::file_error read_text(platform::input_file& file, std::int32_t (*read)(apertures::text_reader&),
                               std::int32_t& count)
{
    apertures::text_reader reader(file);
    // count is set before the error is looked at, so after a failure it still holds what read
    // returned; callers check the error first.
    count = read(reader);
    return reader.error();
}

bool refused_without_apertures(std::string_view command)
{
    if (apertures_loaded)
        return false;
    // The message is already shown here, so a caller that gets true just returns.
    refuse(command, "You must load Apertures first!");
    return true;
}

command_result from_dialog(std::string_view title, std::string_view pattern, std::string_view what,
                           command_result (*from)(const std::string&))
{
    std::optional<std::string> path = window().open_file_dialog(title, pattern);
    if (!path) {
        window().show_status(std::string(what) + ": none chosen");
        return command_result::done;
    }
    return from(*path);
}

command_result open_and_read(const std::string& path, command_result (*read)(platform::input_file&, const std::string&))
{
    platform::file_error error;
    std::unique_ptr<platform::input_file> file = platform::files().open_read(path, error);
    // The file is closed over to read by reference only and is destroyed when this function
    // returns, so read must not keep it.
    if (!file)
        return report_file_error(error);
    return read(*file, file_name_of(path));
}

command_result aperture_command()
{
    return from_dialog("Open aperture list", "*.apl", "Aperture list", aperture_from);
}

command_result aperture_from(const std::string& path)
{
    platform::line("opening aperture file");
    return open_and_read(path, read_apertures);
}

command_result read_apertures(platform::input_file& file, const std::string& name)
{
    std::int32_t n = 0;
    // A failed read returns before the flag is touched, so apertures_loaded keeps the value it
    // had.
    if (platform::file_error error = read_text(file, apertures::read_aperture_list, n))
        return report_file_error(error);
    set_status_line(id_apertures_line, std::to_string(n) + " Apertures read in.");
    apertures_loaded = true;
    window().show_status("Aperture list " + name + ": " + std::to_string(n) +
                         " apertures read in (faults, if any, are listed in the console)");
    window().repaint();
    return command_result::done;
}

namespace {

// Where the plot went and how large it is.
std::string plot_summary()
{
    platform::file_system& files = platform::files();
    const raster::band_frame frame = raster::frame_of_set_up();
    // Widened before the multiplication, so the line count is worked out in 64 bits.
    std::string text = "Picture written to " + files.full_path(raster::picture_path) + ": " +
                       std::to_string(std::int64_t{frame.bands} * frame.mils_per_band) + " lines of " +
                       std::to_string(raster::picture_width(frame)) + " dots";
    if (!raster::png_path.empty())
        text += "; PNG written to " + files.full_path(raster::png_path);
    if (!raster::tiff_path.empty())
        text += "; TIFF written to " + files.full_path(raster::tiff_path);
    return text;
}

// The plot's preview (filled band by band, painted as the bands come), the
// bits it keeps for the loupe (when `kept` is given), the progress
// hook, and the window taking no command from the operator, for as long as
// the plot runs, however it ends.
class plot_in_progress {
public:
    plot_in_progress(bool painted, platform::dot_bitmap* kept)
    {
        // Commands are shut off before the hooks are set, and the destructor allows them again
        // only after the hooks are cleared, so no command can start while a hook is in place.
        window().plot_running(true);
        raster::preview_target = painted ? &preview : nullptr;
        // A plain pointer: the caller's bitmap must outlive this object, as kept does in
        // plot_command().
        raster::kept_target = kept;
        raster::band_progress = [](int done, int total) { window().progress(done, total); };
    }
    ~plot_in_progress()
    {
        raster::preview_target = nullptr;
        raster::kept_target = nullptr;
        raster::band_progress = nullptr;
        window().plot_running(false);
    }
    plot_in_progress(const plot_in_progress&) = delete;
    plot_in_progress& operator=(const plot_in_progress&) = delete;
};

}  // namespace

command_result plot_command()
{
    // The checks follow the order of the operator's work, apertures, then Gerber data, then bands,
    // so the message names the earliest step that is lacking.
    if (refused_without_apertures("Plot"))
        return command_result::done;
    if (!gerber_loaded)
        return refuse("Plot", "You must load Gerber data first!");
    if (!device::band_refusal.empty())
        return refuse("Plot", device::band_refusal);
    if (!device::bands_complete())
        return refuse("Plot", "Band memory is incomplete: a band line could not be allocated.");
    window().show_status("Plotting...");
    std::shared_ptr<platform::dot_bitmap> kept;
    if (window().has_loupe()) {
        window().keep_raster(nullptr, nullptr);  // the last plot's bits go before this plot's are had
        kept = std::make_shared<platform::dot_bitmap>();
    }
    platform::file_error error;
    listing_beside listing;  // the load's listing goes out while the plot runs
    {
        // The inner block ends the plotting state before any result is reported, so the window
        // takes commands again by the time a message box or the summary appears.
        plot_in_progress running(window().paints(), kept.get());
        error = raster::run_plot({plot_options.negative});
    }
    listing.finish();
    if (error)
        return report_file_error(error);
    // Only a finished plot hands its bits to the window. After a failed one the loupe has none,
    // since the old bits were released above.
    if (kept)
        window().keep_raster(std::move(kept), raster::save_raster);
    window().show_status(plot_summary());
    window().repaint();
    return command_result::done;
}

void negative_clicked()
{
    // Read when the next plot starts, so a picture already made does not change.
    plot_options.negative = window().is_checked(id_negative);
    window().show_status(plot_options.negative ? "Negative on: the next plot is a negative image"
                                               : "Negative off: the next plot is a positive image");
}

void mirror_clicked()
{
    // The load reads this after filling the plot lists; clicking does not touch the lists already
    // loaded.
    plot_options.mirror = window().is_checked(id_mirror);
    window().show_status(plot_options.mirror ? "Mirror on: X is reversed at the next Gerber load"
                                             : "Mirror off: the next Gerber load keeps X as it is");
}

void scale_clicked()
{
    // Kept as a factor, 2 when checked and 1 when not.
    plot_options.scale = window().is_checked(id_scale) ? 2 : 1;
    window().show_status("Scale " + std::string(plot_options.scale == 2 ? "on" : "off") +
                         ": stored only, the plot does not use it");
}

}  // namespace shell
