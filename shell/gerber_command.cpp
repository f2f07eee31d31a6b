// The Gerber command: the file read into the plot lists, its summary on the
// status lines, the band set-up, the mirror and the listing.
#include <string>
#include <string_view>

#include "device/bands.h"
#include "gerber/gerber_reader.h"
#include "gerber/plot_lists.h"
#include "platform/services.h"
#include "platform/transcript.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/plot_listing.h"
#include "shell/preview.h"

namespace shell {

using platform::command_result;

namespace {

// The two overloads let status() mix text and numbers; the 16-bit and 32-bit counts widen to the
// second one.
std::string text_of(std::string_view part) { return std::string(part); }
std::string text_of(std::int64_t number) { return std::to_string(number); }

// A status text of at most 40 characters.
template <class... Parts>
void status(int id, const Parts&... parts)
{
    // The fold starts from an empty string and appends the parts in the order given.
    std::string text = (std::string{} + ... + text_of(parts));
    set_status_line(id, text.substr(0, 40));
}

// Keeps the low 16 bits: 40000 becomes -25536.
std::int16_t wrap16(std::int32_t value) { return static_cast<std::int16_t>(value); }

// With s as max - min and t as 2 * min, this is min + max - x. For extents 100 to 500, s is 400
// and t is 200, so 150 becomes 450 and the two ends change places.
std::int16_t mirrored(std::int16_t x, std::int32_t s, std::int32_t t) { return wrap16(s - x + t); }

std::int64_t draws_of(const gerber::counters& c)
{
    // The first term is widened so that the whole sum is done in 64 bits.
    return std::int64_t{c.point_draws} + c.vertical_draws + c.horizontal_draws + c.diagonal_draws;
}

// What this file added, and what is loaded in all when earlier files are too.
std::string load_summary(const std::string& name, const gerber::counters& before, const gerber::counters& after)
{
    auto figures = [](std::int64_t flashes, std::int64_t draws) {
        return std::to_string(flashes) + " flashes, " + std::to_string(draws) + " draws";
    };
    // The counters run on across loads, so this file's share is a difference: 10 flashes before
    // and 25 after are reported as 15.
    std::string text = "Gerber file " + name + ": " +
                       figures(std::int64_t{after.flashes} - before.flashes, draws_of(after) - draws_of(before));
    if (before.flashes != 0 || draws_of(before) != 0)
        text += " (" + figures(after.flashes, draws_of(after)) + " loaded in all)";
    return text;
}


}  // namespace

void mirror_plot_lists()
{
    platform::line(" Reversing X axis ");
    // The extents need no update afterwards, because the reflection maps the range from x_min to
    // x_max onto itself.
    const std::int32_t s = gerber::plot_extents.x_max - gerber::plot_extents.x_min;
    const std::int32_t t = 2 * gerber::plot_extents.x_min;
    for (gerber::flash_rec* flash = gerber::flash_list.head; flash; flash = flash->next)
        flash->x = mirrored(flash->x, s, t);
    platform::line("all flashes reversed, now doing draws.");
    for (gerber::draw_rec* draw = gerber::draw_list.head; draw; draw = draw->next) {
        draw->x1 = mirrored(draw->x1, s, t);
        draw->x2 = mirrored(draw->x2, s, t);
    }
}

command_result gerber_command()
{
    // Asked before the dialog, so the operator does not choose a file only to have it refused.
    if (refused_without_apertures("Gerber load"))
        return command_result::done;
    return from_dialog("Open Gerber file", "*.top", "Gerber file", gerber_from);
}

command_result gerber_from(const std::string& path)
{
    // Asked again because a dropped file or one from the command line gets here without the
    // dialog.
    if (refused_without_apertures("Gerber load"))
        return command_result::done;
    return open_and_read(path, read_gerber);
}

command_result read_gerber(platform::input_file& file, const std::string& name)
{
    // A copy, taken before the reader changes the global counters; count below is a reference and
    // shows the totals after the load.
    const gerber::counters before = gerber::plot_counters;
    std::int32_t n = 0;
    if (platform::file_error error = read_text(file, gerber::read_gerber_file, n))
        return report_file_error(error);

    const gerber::extents& e = gerber::plot_extents;
    const gerber::counters& count = gerber::plot_counters;
    status(id_gerber_lines, n, " Gerber Lines read in.");
    gerber_loaded = true;
    status(id_size_x, "X Min = ", e.x_min, " X max = ", e.x_max);
    status(id_size_y, "Y Min = ", e.y_min, " Y max = ", e.y_max);
    device::setup_bands();
    status(id_flashes, count.flashes, "  flashes in plot file.");
    status(id_points, count.point_draws, " Degenerate point draws,");
    status(id_vertical, count.vertical_draws, " Vertical draws,");
    status(id_horizontal, count.horizontal_draws, " Horizontal draws,");
    status(id_diagonal, count.diagonal_draws, " Diagonal draws in plot file.");
    // Needs the extents of the completed read, and comes before the listing and the preview
    // outline so that both are made from the reversed X.
    if (plot_options.mirror)
        mirror_plot_lists();
    // The margin is added twice, the sum is cut to 16 bits, and the division drops any remainder:
    // a y_max of 8000 with a margin of 500 and 100 mils per line gives 90.
    const std::int16_t rotations = wrap16(wrap16(e.y_max + 2 * device::plot_margin) / device::mils_per_line);
    status(id_revolutions, "Plot will take ", rotations, " rotations.");
    status(id_band, "Rasterizing Band is ", device::lines_per_band, " lines.");
    platform::line("waiting for you to read this.");
    window().read_console_line();
    list_after_load();
    if (window().paints())
        preview_outline();
    window().show_status(load_summary(name, before, count));
    window().repaint();
    return command_result::done;
}

}  // namespace shell
