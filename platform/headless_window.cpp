/*
 * Plays a prepared list of actions into the program's event handler and writes what the window
 * would show as text lines. create_main_window must run first, since it stores the handler that
 * the loop calls. A menu action leaves its file in chosen_file_, where the dialog opened during
 * that command picks it up.
 */
#include "platform/headless_window.h"

#include "platform/services.h"
#include "platform/stop_signal.h"

namespace platform {

void headless_window::create_main_window(const window_layout& layout, window_events& events)
{
    events_ = &events;
    for (const control_layout& control : layout.controls)
        if (control.kind == control_kind::check_box)
            checked_[control.id] = false;
}

void headless_window::run_event_loop()
{
    for (const headless_action& action : actions_) {
        check_stop();
        if (action.what == headless_action::kind::click) {
            checked_[action.id] = !checked_[action.id];  // automatic box: toggles, then notifies
        } else {
            // Assigned even when empty, so a file the previous command never asked for cannot
            // reach this one's dialog.
            chosen_file_ = action.file;
        }
        // A failed file ends the playback: later actions are skipped, but close_query is still
        // called.
        if (events_->command(action.id) == command_result::file_failed) {
            file_failed_ = true;
            break;
        }
    }
    events_->close_query();
}

void headless_window::set_text(int id, std::string_view text)
{
    events_out_ << "status " << id << ": " << text << '\n';
}

std::optional<std::string> headless_window::open_file_dialog(std::string_view, std::string_view pattern)
{
    if (chosen_file_.empty())
        return std::nullopt;
    // The exchange empties chosen_file_, so a second dialog within the same command counts as
    // cancelled.
    return with_default_extension(std::exchange(chosen_file_, {}), pattern, files());
}

void headless_window::message_box(std::string_view text, std::string_view caption)
{
    message_shown_ = true;
    events_out_ << "message " << caption << ": " << text << '\n';
}

void headless_window::import_summary(std::string_view file, std::span<const std::string> lines)
{
    for (const std::string& line : lines)
        events_out_ << "import " << file << ": " << line << '\n';
}

std::optional<std::string> headless_window::read_console_line() { return con().read_line(); }

}  // namespace platform
