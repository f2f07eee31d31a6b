// The main window: its menu, check boxes and status lines, and the command
// table that turns the operator's choices into commands.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/window_system.h"

namespace shell {

enum command_id : int {
    id_aperture = 102,
    id_gerber = 103,
    id_import = 104,  // File, "&Import RS-274X...", after "&Gerber..."
    id_plot = 105,
    id_exit = 24340,
    id_options_negative = 155,
    id_options_mirror = 156,
    id_options_fenestrate = 152,
    id_options_scale = 157,
    id_help_index = 141,
    id_help_topic_search = 142,
    id_help_glossary = 143,
    id_help_using = 144,
    id_help_about = 145,
    id_negative = 201,
    id_mirror = 202,
    id_scale = 203,
    id_apertures_line = 310,
    id_spare_line = 193,
    id_gerber_lines = 170,
    id_size_x = 171,
    id_size_y = 172,
    id_flashes = 173,
    id_points = 174,
    id_vertical = 175,
    id_horizontal = 176,
    id_diagonal = 177,
    id_revolutions = 178,
    id_band = 179,
};

constexpr int main_menu_resource = 100;

// Title, menu 100 and the 15 child controls in creation and tab order.
const platform::window_layout& main_window_layout();

class main_window final : public platform::window_events {
public:
    // Creates the window in `system`; the commands reach the window through it.
    explicit main_window(platform::window_system& system);
    ~main_window() override;
    main_window(const main_window&) = delete;
    main_window& operator=(const main_window&) = delete;

    platform::command_result command(int id) override;
    platform::command_result open_file(const std::string& path) override;
    bool close_query() override { return true; }
    void paint(platform::painter& p) override;
    // On the preview: the raster loupe.
    void activate(int x, int y) override;
};

// The window system the main window lives in.
platform::window_system& window();

// Sets a status line's text as that line shows it: lines 170 to 179 show the
// first 39 characters, line 310 is padded with blanks to 41.
void set_status_line(int id, std::string_view text);

}  // namespace shell
