// The window system on Qt Widgets: the main window with its menu, check
// boxes and status lines, the status bar below them, the file dialog,
// message boxes, the About box, the paint step and the plot's progress bar.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_console.h"
#include "platform/qt/qt_loupe.h"
#include "platform/window_system.h"

namespace platform::qt {

class qt_window_system final : public window_system {
public:
    explicit qt_window_system(console_window& console);
    ~qt_window_system() override;

    void create_main_window(const window_layout& layout, window_events& events) override;
    // Rethrows what ended the program while a command ran: a stop signal
    // (platform::stop_request), a close during a console wait
    // (platform::closed_during_wait), or a failure.
    void run_event_loop() override;
    bool is_checked(int id) override;
    void set_text(int id, std::string_view text) override;
    std::optional<std::string> open_file_dialog(std::string_view title, std::string_view pattern) override;
    void message_box(std::string_view text, std::string_view caption) override;
    void repaint() override;
    void show_about() override;
    void progress(int done, int total) override;
    void plot_running(bool running) override;
    void show_status(std::string_view text) override;
    // The main window's status bar says that the console waits.
    std::optional<std::string> read_console_line() override;
    bool has_loupe() const override { return true; }
    void keep_raster(std::shared_ptr<const dot_bitmap> raster, raster_saver save) override;
    void show_loupe() override;
    // The raster loupe's window, once it has been opened.
    raster_loupe* loupe() const { return loupe_.get(); }

    // The modal dialogs, replaceable so that tests and the scripted mode
    // answer them.
    std::function<std::optional<std::string>(std::string_view title, std::string_view pattern)> choose_file;
    std::function<void(std::string_view text, std::string_view caption)> show_message;
    std::function<void()> show_about_box;

    // The files in order, each read by the command its content calls for,
    // as when they are dropped on the window; a file that fails ends the run.
    void open_files(const std::vector<std::string>& paths);

    QMainWindow* frame() const { return frame_.get(); }
    QWidget* client() const { return client_; }
    QAction* action(int id) const;
    QCheckBox* check_box(int id) const;
    QLabel* status_line(int id) const;
    QProgressBar* progress_bar() const { return progress_; }
    // The status bar's message, and its notice of a console wait (a click
    // brings the console forward).
    QLabel* status_message() const { return message_; }
    QPushButton* wait_notice() const { return wait_notice_; }
    // The last command the operator chose could not open, read or write a file.
    bool file_failed() const { return last_result_ == command_result::file_failed; }

private:
    class frame_window;
    class client_widget;

    void build_menus(const window_layout& layout);
    void build_controls(const window_layout& layout);
    void build_status_bar();
    // A command from the menu or a check box; what it throws ends the program.
    void dispatch(int id);
    void run_command(const std::function<command_result()>& command);
    void end_program(std::exception_ptr why);
    // False when the close is refused (a plot runs).
    bool on_close();

    console_window& console_;
    window_events* events_ = nullptr;
    std::unique_ptr<QMainWindow> frame_;
    QWidget* client_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* wait_notice_ = nullptr;
    std::map<int, QAction*> actions_;
    std::map<int, QCheckBox*> boxes_;
    std::map<int, QLabel*> lines_;
    QEventLoop loop_;
    QTimer stop_watch_;  // looks for a stop signal while no plot does
    std::exception_ptr ending_;
    command_result last_result_ = command_result::done;
    bool closed_ = false;
    bool plotting_ = false;
    std::shared_ptr<const dot_bitmap> kept_;  // the last plot's raster
    raster_saver save_ = nullptr;
    std::unique_ptr<raster_loupe> loupe_;
};

}  // namespace platform::qt
