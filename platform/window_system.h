// What the shell needs of a window system. A toolkit window and the headless
// window of the command line both provide it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dot_bitmap.h"
#include "platform/files.h"

namespace platform {

enum class control_kind { check_box, status_line };

struct control_layout {
    int id;
    control_kind kind;
    std::string_view text;
    int x, y, w, h;
    std::string_view tip = {};  // shown when the pointer rests on the control
};

// One entry of a drop-down menu; id 0 is a separator.
struct menu_item {
    int id;
    std::string_view text;
    bool grayed = false;
};

struct menu_layout {
    std::string_view title;
    std::span<const menu_item> items;
};

struct window_layout {
    std::string_view title;
    int menu_resource;
    std::span<const menu_layout> menus;
    std::span<const control_layout> controls;  // in creation and tab order
    int exit_command;  // the menu command the window system answers itself, by closing
    int client_width, client_height;  // what the client area needs to show everything
};

// Drawing in the main window's client area, for its paint step.
class painter {
public:
    virtual ~painter() = default;
    // The client area's size now: it grows with the window.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // One pixel wide, in the default pen.
    virtual void draw_line(int x1, int y1, int x2, int y2) = 0;
    // w x h grey levels, row after row, 0 black to 255 white, from (x, y).
    virtual void draw_grey(int x, int y, int w, int h, std::span<const std::uint8_t> grey) = 0;
    // One line of text, its top left at (x, y), in the window's font.
    virtual void draw_text(int x, int y, std::string_view text) = 0;
    // The height of a line of that text.
    virtual int text_height() const = 0;
};

// The pictures a kept raster can be saved as.
enum class raster_format { tiff, png };
// Writes a kept raster to a file; what failed, if anything.
using raster_saver = file_error (*)(const dot_bitmap& raster, const std::string& path, raster_format format);

// How a command ended, for front ends that act on it (the headless window
// stops its list of actions after a file failure).
enum class command_result { done, file_failed };

// The main window's side of the dialogue: the command table and the close query.
class window_events {
public:
    virtual ~window_events() = default;
    // A menu command or a check box notification, by ID.
    virtual command_result command(int id) = 0;
    // A file given without a command (dropped on the window, or named on the
    // command line); its content says which command reads it.
    virtual command_result open_file(const std::string& path) = 0;
    virtual bool close_query() = 0;
    virtual void paint(painter& p) = 0;
    // A double click at (x, y) in the client area, or Enter there
    // (x = y = -1).
    virtual void activate(int x, int y) = 0;
};

class window_system {
public:
    virtual ~window_system() = default;
    virtual void create_main_window(const window_layout& layout, window_events& events) = 0;
    // Runs until the main window has been closed.
    virtual void run_event_loop() = 0;
    virtual bool is_checked(int id) = 0;
    virtual void set_text(int id, std::string_view text) = 0;
    // Titled `title`, offering files matching a pattern such as "*.apl" (and
    // all files); the chosen path, or nothing on Cancel.
    virtual std::optional<std::string> open_file_dialog(std::string_view title, std::string_view pattern) = 0;
    // Modal, owned by the main window: text, caption, one OK button, no icon.
    virtual void message_box(std::string_view text, std::string_view caption) = 0;
    virtual void repaint() = 0;
    // Whether the window is drawn at all: one without a screen has no
    // preview to show, so none is made for it.
    virtual bool paints() const { return true; }
    // The About box.
    virtual void show_about() = 0;
    // A plot has finished `done` of its `total` bands; no other command may
    // start until it is over.
    virtual void progress(int done, int total) = 0;
    // A plot starts (true) or has ended, however it ended (false): meanwhile
    // nothing the operator does may start a command.
    virtual void plot_running(bool running) = 0;
    // What the last command did, or why it was refused, for the operator to
    // read below the client area; a front end without a screen may drop it.
    virtual void show_status(std::string_view text) = 0;
    // The importer's summary of `file`, as an import begins: its counts,
    // then what was approximated or left out, a line each. The console has
    // it already; a front end whose window events are a stream writes it
    // there too (a window shows its first line once the import is over).
    virtual void import_summary(std::string_view, std::span<const std::string>) {}
    // One line from the console, while the events of every window go on
    // being dispatched (a command chosen meanwhile runs inside this call).
    // Nothing at the end of input.
    virtual std::optional<std::string> read_console_line() = 0;

    // Whether this window system can show a plot's raster in a loupe:
    // then the plots keep their rasters for it.
    virtual bool has_loupe() const { return false; }
    // The last plot's raster for the loupe, or null to give it up; an
    // open loupe shows it at once. `save` writes it for the loupe's
    // save commands.
    virtual void keep_raster(std::shared_ptr<const dot_bitmap> raster, raster_saver save)
    {
        (void)raster;
        (void)save;
    }
    // Opens the loupe on the kept raster (none: nothing happens).
    virtual void show_loupe() {}
};

class file_system;

// The path to open for a name typed in a file dialog: a name that exists is
// taken as it is; one that does not and has no extension gets the pattern's.
std::string with_default_extension(std::string path, std::string_view pattern, file_system& files);

// Thrown out of run_event_loop when the main window was closed during a
// console wait: the program ends there, without finishing the command.
struct closed_during_wait {};

}  // namespace platform
