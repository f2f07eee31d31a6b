// The console as a window of its own: a scrolling transcript in a
// fixed-pitch font and a line to type into, created by the first write and
// titled with the program file's full path.
#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/console.h"
#include "platform/qt/transcript_view.h"

namespace platform::qt {

class console_window final : public console {
public:
    console_window();
    ~console_window() override;

    // A write shows the console again when the operator has closed it.
    void write_text(std::string_view text) override;
    void write_int(std::int64_t value, int width) override;
    // The line is on screen once control is back in the event loop, and
    // during long work within 100 ms.
    void end_line() override;
    // A block of whole lines goes to the view at once.
    void write_lines(std::string_view lines) override;
    // Brings the console forward and waits for the operator's Enter in its
    // input line while every window's events go on being dispatched;
    // nothing when the wait was abandoned.
    std::optional<std::string> read_line() override;

    // Ends a wait in progress, as if the input had ended.
    void abandon_wait();
    // The program's work is over: the title becomes "(Inactive %s)".
    void set_inactive();
    // Shows the console in front of the other windows, with the focus in
    // its input line.
    void bring_forward();
    // Moves the console beside `other` (a window's frame on screen) when it
    // lies under it and the screen has room to the right or below.
    void move_clear_of(const QRect& other);
    // The transcript window, once the first write has made it.
    QWidget* window() const { return frame_.get(); }
    transcript_view* view() const { return text_; }
    // Every whole line written so far, each ending in LF.
    std::string transcript() const;
    // What the transcript view shows now, each line ending in LF.
    std::string shown() const;
    bool waiting() const { return waiting_; }
    // For tests: types a line and presses Enter.
    void type_line(const QString& line);
    // Run as each wait has begun (the scripted mode answers it).
    std::function<void()> on_wait;

private:
    void make_window();
    void show_window();
    void flush();
    // Shows the lines written when control is back in the event loop, or
    // now when the last showing is 100 ms ago.
    void lines_written(std::size_t count);

    std::unique_ptr<QWidget> frame_;
    transcript_view* text_ = nullptr;
    QLineEdit* input_ = nullptr;
    std::string current_;  // the line being written
    bool flush_posted_ = false;  // a flush waits in the event queue
    QElapsedTimer since_flush_;
    std::size_t lines_unchecked_ = 0;  // written since the clock was last read
    bool waiting_ = false;
    bool abandoned_ = false;
};

}  // namespace platform::qt
