#include "platform/qt/qt_console.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace platform::qt {

namespace {

// During long work the lines written meanwhile are shown this often.
constexpr qint64 flush_interval_ms = 100;

}  // namespace

console_window::console_window() = default;
console_window::~console_window() = default;

void console_window::make_window()
{
    frame_ = std::make_unique<QWidget>();
    frame_->setWindowTitle(QCoreApplication::applicationFilePath());
    auto* layout = new QVBoxLayout(frame_.get());
    text_ = new transcript_view(frame_.get());
    input_ = new QLineEdit(frame_.get());
    input_->setEnabled(false);
    input_->setPlaceholderText("Enter goes on");
    layout->addWidget(text_);
    layout->addWidget(input_);
    frame_->resize(640, 480);
    since_flush_.start();
}

// Closing the console only hides it; the next write or wait shows it again.
void console_window::show_window()
{
    if (!frame_)
        make_window();
    if (frame_->isHidden())
        frame_->show();
}

void console_window::write_text(std::string_view text)
{
    show_window();
    current_ += text;
}

void console_window::write_int(std::int64_t value, int width)
{
    show_window();
    append_int(current_, value, width);
}

// Lines go to the view in batches: one call per line would make a long
// listing crawl. A batch is shown when control returns to the event loop,
// or sooner when the work goes on long.
void console_window::end_line()
{
    show_window();
    text_->add_line(current_);
    current_.clear();
    lines_written(1);
}

void console_window::write_lines(std::string_view lines)
{
    show_window();
    if (!current_.empty()) {  // the first line goes on from the line being written
        const auto first = lines.find('\n');
        current_ += lines.substr(0, first);
        if (first == std::string_view::npos)
            return;
        end_line();
        lines.remove_prefix(first + 1);
    }
    const auto whole = lines.find_last_of('\n') + 1;  // 0 when no line ends here
    lines_written(text_->add_lines(lines.substr(0, whole)));
    current_ = lines.substr(whole);
}

void console_window::lines_written(std::size_t count)
{
    // The clock is read every few dozen lines: a read per line of a long
    // listing costs more than the lines.
    lines_unchecked_ += count;
    if (lines_unchecked_ >= 64) {
        lines_unchecked_ = 0;
        if (since_flush_.elapsed() >= flush_interval_ms) {
            flush();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // paints only
            return;
        }
    }
    if (!flush_posted_) {
        flush_posted_ = true;
        QTimer::singleShot(0, frame_.get(), [this] { flush(); });
    }
}

void console_window::flush()
{
    flush_posted_ = false;
    since_flush_.restart();
    if (text_)
        text_->show_new_lines();
}

std::string console_window::shown() const { return text_ ? std::string(text_->shown_text()) : std::string(); }

std::string console_window::transcript() const { return text_ ? text_->text() : std::string(); }

void console_window::bring_forward()
{
    show_window();
    frame_->raise();
    frame_->activateWindow();
    if (input_->isEnabled())
        input_->setFocus();
}

void console_window::move_clear_of(const QRect& other)
{
    if (!frame_ || !frame_->frameGeometry().intersects(other) || !frame_->screen())
        return;
    const QRect screen = frame_->screen()->availableGeometry();
    const QSize size = frame_->frameGeometry().size();
    if (other.right() + 1 + size.width() <= screen.right() + 1)
        frame_->move(other.right() + 1, other.top());
    else if (other.bottom() + 1 + size.height() <= screen.bottom() + 1)
        frame_->move(other.left(), other.bottom() + 1);
}

std::optional<std::string> console_window::read_line()
{
    show_window();
    flush();
    QEventLoop wait;
    QString typed;
    auto entered = QObject::connect(input_, &QLineEdit::returnPressed, &wait, [&] {
        typed = input_->text();
        input_->clear();
        wait.quit();
    });
    waiting_ = true;
    abandoned_ = false;
    input_->setEnabled(true);
    bring_forward();
    if (on_wait)
        on_wait();
    wait.exec();
    input_->setEnabled(false);
    QObject::disconnect(entered);
    waiting_ = false;
    if (abandoned_)
        return std::nullopt;
    return typed.toStdString();
}

void console_window::abandon_wait()
{
    if (!waiting_)
        return;
    abandoned_ = true;
    emit input_->returnPressed();
}

void console_window::type_line(const QString& line)
{
    if (!input_)
        return;
    input_->setText(line);
    emit input_->returnPressed();
}

void console_window::set_inactive()
{
    show_window();
    flush();
    frame_->setWindowTitle(QString("(Inactive %1)").arg(frame_->windowTitle()));
}

}  // namespace platform::qt
