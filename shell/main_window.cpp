/*
 * Describes the window in constant tables and turns what the window system reports into calls on
 * the shell's commands and the preview. The constructor keeps a pointer to the system it is given,
 * and window() hands that system to the rest of the shell for as long as the main_window lives. A
 * menu choice, a clicked check box or a file given by path first sends out a listing left by an
 * earlier load, so the console keeps the order of events; a plot is the exception.
 */
#include "shell/main_window.h"

#include <algorithm>
#include <array>
#include <string>

#include "shell/commands.h"
#include "shell/open_file.h"
#include "shell/plot_listing.h"
#include "shell/preview.h"

namespace shell {

using platform::control_kind;
using platform::control_layout;
using platform::menu_item;
using platform::menu_layout;

namespace {

constexpr std::array<menu_item, 7> file_menu{{
    {id_aperture, "&Aperture..."},
    {id_gerber, "&Gerber..."},
    {id_import, "&Import RS-274X..."},
    {0, ""},
    {id_plot, "&Plot"},
    {0, ""},
    {id_exit, "E&xit"},
}};

constexpr std::array<menu_item, 4> options_menu{{
    {id_options_negative, "&Negative"},
    {id_options_mirror, "&Mirror"},
    {id_options_fenestrate, "&Fenestrate"},
    {id_options_scale, "&Scale"},
}};

constexpr std::array<menu_item, 6> help_menu{{
    {id_help_index, "&Index               Shift+F1", true},
    {id_help_topic_search, "&Topic Search    Ctrl+F1", true},
    {id_help_glossary, "&Glossary", true},
    {id_help_using, "Using &Help", true},
    {0, ""},
    {id_help_about, "&About Kavrolex..."},
}};

constexpr std::array<menu_layout, 3> menus{{
    {"&File", file_menu},
    {"&Options", options_menu},
    {"&Help", help_menu},
}};

// The four numbers are x, y, width and height in the client area. The widest status lines end at
// 20 + 350 = 370, left of the preview at 400, and the spare line ends at 100 + 25 = 125, above the
// preview's top at 140.
constexpr std::array<control_layout, 15> controls{{
    {id_negative, control_kind::check_box, "Negative", 100, 12, 150, 26,
     "Plot a negative image: marked and clear dots swap. Acts at the next plot."},
    {id_mirror, control_kind::check_box, "Mirror", 100, 50, 150, 26,
     "Reverse X about the plot's extents. Acts at the next Gerber load; what is loaded stays as it is."},
    {id_scale, control_kind::check_box, "Scale", 100, 75, 150, 26,
     "Stored only: the plot does not use it."},
    {id_apertures_line, control_kind::status_line, "no Apertures", 20, 120, 250, 25},
    {id_spare_line, control_kind::status_line, " ", 450, 100, 250, 25},
    {id_gerber_lines, control_kind::status_line, "No Gerber Lines Read", 20, 150, 250, 26},
    {id_size_x, control_kind::status_line, "Plot Size X", 20, 180, 350, 26},
    {id_size_y, control_kind::status_line, "Plot Size Y", 20, 210, 350, 26},
    {id_flashes, control_kind::status_line, "Flashes", 20, 240, 250, 26},
    {id_points, control_kind::status_line, "Points", 20, 270, 350, 26},
    {id_vertical, control_kind::status_line, "Vertical Lines", 20, 300, 250, 26},
    {id_horizontal, control_kind::status_line, "Horizontal Lines", 20, 330, 250, 26},
    {id_diagonal, control_kind::status_line, "Diagonal Lines", 20, 360, 350, 26},
    {id_revolutions, control_kind::status_line, "Plot Revolutions", 20, 390, 250, 26},
    {id_band, control_kind::status_line, "Rasterizing Band", 20, 420, 250, 26},
}};

// Wide and high enough for the status lines and the preview right of them.
const platform::window_layout layout{"Kavrolex", main_menu_resource, menus, controls, id_exit,
                                 preview_left + preview_width + 20, preview_top + preview_height + 20};

// Borrowed, not owned: set by the main_window constructor, null again after its destructor.
platform::window_system* current_system = nullptr;

}  // namespace

const platform::window_layout& main_window_layout() { return layout; }

// Dereferences without a check, so it may be called only while a main_window exists.
platform::window_system& window() { return *current_system; }

main_window::main_window(platform::window_system& system)
{
    // Set before the window is created, so that an event arriving during creation already finds
    // window() usable.
    current_system = &system;
    system.create_main_window(layout, *this);
}

main_window::~main_window()
{
    try {
        list_left_listing();  // a load's listing still goes out when no plot followed
    } catch (...) {         // a destructor may not throw, and nothing is left to report to
    }
    // Cleared last, so window() still works while the listing goes out.
    current_system = nullptr;
}

platform::command_result main_window::command(int id)
{
    // A plot is left out because listing_beside takes over a left listing and writes it while the
    // plot runs; listing it here would make the plot wait.
    if (id != id_plot)
        list_left_listing();  // what the load listed comes before what this command does
    switch (id) {
    case id_aperture:
        return aperture_command();
    case id_gerber:
        return gerber_command();
    case id_import:
        return import_command();
    case id_plot:
        return plot_command();
    case id_negative:
        negative_clicked();
        break;
    case id_mirror:
        mirror_clicked();
        break;
    case id_scale:
        scale_clicked();
        break;
    case id_help_about:
        window().show_about();
        break;
    default:  // the framework's default handling: nothing for these IDs
        break;
    }
    return platform::command_result::done;
}

platform::command_result main_window::open_file(const std::string& path)
{
    list_left_listing();
    // The qualifier is needed: a plain open_file(path) would find this member and call itself
    // without end.
    return shell::open_file(path);
}

void main_window::paint(platform::painter& p) { paint_preview(p); }

// Two negative coordinates stand for no point and open the loupe regardless of the picture; (-1,
// 200) is an ordinary point and fails on_preview().
void main_window::activate(int x, int y)
{
    if ((x < 0 && y < 0) || on_preview(x, y))
        window().show_loupe();
}

void set_status_line(int id, std::string_view text)
{
    std::string shown(text.substr(0, 40));
    if (id == id_apertures_line)
        shown.resize(std::max<std::size_t>(shown.size(), 41), ' ');
    else if (id >= id_gerber_lines && id <= id_band)
        shown.resize(std::min<std::size_t>(shown.size(), 39));
    window().set_text(id, shown);
}

}  // namespace shell
