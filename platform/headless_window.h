// A window system without a screen: the operator's events are a list given
// in advance (the command line), played in order and followed by Exit. The
// window's visible changes are reported as lines on an event stream.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace platform {

struct headless_action {
    enum class kind { click, menu };
    kind what;
    int id;
    std::string file;  // chosen in the file dialog a menu command opens
};

class headless_window final : public window_system {
public:
    headless_window(std::vector<headless_action> actions, std::ostream& events)
        : actions_(std::move(actions)), events_out_(events) {}

    void create_main_window(const window_layout& layout, window_events& events) override;
    void run_event_loop() override;
    bool is_checked(int id) override { return checked_[id]; }
    void set_text(int id, std::string_view text) override;
    std::optional<std::string> open_file_dialog(std::string_view title, std::string_view pattern) override;
    void message_box(std::string_view text, std::string_view caption) override;
    void repaint() override {}
    bool paints() const override { return false; }
    void show_about() override {}
    void progress(int, int) override {}
    void plot_running(bool) override {}
    void show_status(std::string_view) override {}  // the event stream keeps to status lines and boxes
    void import_summary(std::string_view file, std::span<const std::string> lines) override;
    std::optional<std::string> read_console_line() override;

    // A message box was shown (a command was refused or a file failed).
    bool message_shown() const { return message_shown_; }
    bool file_failed() const { return file_failed_; }

private:
    std::vector<headless_action> actions_;
    std::ostream& events_out_;
    window_events* events_ = nullptr;
    std::map<int, bool> checked_;
    std::string chosen_file_;
    bool message_shown_ = false;
    bool file_failed_ = false;
};

}  // namespace platform
