// The window system on Qt Widgets: the main window with its menu, check
// boxes and status lines, the file dialog, message boxes, the About box,
// the paint step and the plot's progress bar.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <functional>
#include <map>
#include <memory>

#include "platform/qt/qt_console.h"
#include "platform/window_system.h"

namespace platform::qt {

class qt_window_system final : public window_system {
public:
    explicit qt_window_system(console_window& console);
    ~qt_window_system() override;

    void create_main_window(const window_spec& layout, window_events& events) override;
    void run_event_loop() override;
    bool is_checked(int id) override;
    void set_text(int id, std::string_view text) override;
    std::optional<std::string> open_file_dialog(std::string_view pattern) override;
    void message_box(std::string_view text, std::string_view caption) override;
    void repaint() override;
    void show_about() override;
    void progress(int done, int total) override;
    std::optional<std::string> read_console_line() override;

    // The modal dialogs, replaceable so that tests answer them.
    std::function<std::optional<std::string>(std::string_view pattern)> choose_file;
    std::function<void(std::string_view text, std::string_view caption)> show_message;
    std::function<void()> show_about_box;
    // Run when the main window is closed during a console wait: the program
    // ends there and then.
    std::function<void()> closed_during_wait;

    QMainWindow* frame() const { return frame_.get(); }
    QWidget* client() const { return client_; }
    QAction* action(int id) const;
    QCheckBox* check_box(int id) const;
    QLabel* status_line(int id) const;
    QProgressBar* progress_bar() const { return progress_; }

private:
    class frame_window;
    class client_widget;

    void build_menus(const window_spec& layout);
    void build_controls(const window_spec& layout);
    void on_close();

    console_window& console_;
    window_events* events_ = nullptr;
    std::unique_ptr<QMainWindow> frame_;
    QWidget* client_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::map<int, QAction*> actions_;
    std::map<int, QCheckBox*> boxes_;
    std::map<int, QLabel*> lines_;
    QEventLoop loop_;
    bool closed_ = false;
};

}  // namespace platform::qt
