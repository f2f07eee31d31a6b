// The console as a window of its own: a scrolling transcript in a
// fixed-pitch font and a line to type into, created by the first write and
// titled with the program file's full path.
#pragma once

#include <QPlainTextEdit>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/console.h"

namespace platform::qt {

class console_window final : public console {
public:
    console_window();
    ~console_window() override;

    void write_text(std::string_view text) override;
    void write_int(std::int64_t value, int width) override;
    void end_line() override;
    // Waits for the operator's Enter in the console window while every
    // window's events go on being dispatched; nothing when the wait was
    // abandoned (the main window closed meanwhile).
    std::optional<std::string> read_line() override;

    // Ends a wait in progress, as if the input had ended.
    void abandon_wait();
    // The program's work is over: the title becomes "(Inactive %s)".
    void set_inactive();
    // The transcript window, once the first write has made it.
    QWidget* window() const { return frame_.get(); }
    // Every whole line written so far, each ending in LF.
    std::string transcript() const;
    bool waiting() const { return waiting_; }
    // For tests: types a line and presses Enter.
    void type_line(const QString& line);

private:
    void make_window();
    void flush();

    std::unique_ptr<QWidget> frame_;
    QPlainTextEdit* text_ = nullptr;
    QLineEdit* input_ = nullptr;
    std::string pending_;  // written, not yet shown
    std::string current_;  // the line being written
    bool waiting_ = false;
    bool abandoned_ = false;
};

}  // namespace platform::qt
