#include "platform/qt/qt_console.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QVBoxLayout>

namespace platform::qt {

console_window::console_window() = default;
console_window::~console_window() = default;

void console_window::make_window()
{
    frame_ = std::make_unique<QWidget>();
    frame_->setWindowTitle(QCoreApplication::applicationFilePath());
    auto* layout = new QVBoxLayout(frame_.get());
    text_ = new QPlainTextEdit(frame_.get());
    text_->setReadOnly(true);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    input_ = new QLineEdit(frame_.get());
    input_->setEnabled(false);
    input_->setPlaceholderText("Enter goes on");
    layout->addWidget(text_);
    layout->addWidget(input_);
    frame_->resize(640, 480);
    frame_->show();
}

void console_window::write_text(std::string_view text)
{
    if (!frame_)
        make_window();
    current_ += text;
}

void console_window::write_int(std::int64_t value, int width)
{
    if (!frame_)
        make_window();
    append_int(current_, value, width);
}

void console_window::end_line()
{
    if (!frame_)
        make_window();
    pending_ += current_;
    pending_ += '\n';
    current_.clear();
    if (pending_.size() > (1 << 16))
        flush();
}

// Whole lines go to the window in large pieces: one call per line would
// make a long listing crawl.
void console_window::flush()
{
    if (pending_.empty() || !text_)
        return;
    if (pending_.back() == '\n')
        pending_.pop_back();
    text_->appendPlainText(QString::fromLatin1(pending_.data(), static_cast<qsizetype>(pending_.size())));
    pending_.clear();
}

std::string console_window::transcript() const
{
    std::string text = text_ ? text_->toPlainText().toStdString() : std::string();
    if (!text.empty())
        text += '\n';
    return text + pending_;
}

std::optional<std::string> console_window::read_line()
{
    if (!frame_)
        make_window();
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
    input_->setFocus();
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
    abandoned_ = true;
    if (input_)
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
    if (!frame_)
        make_window();
    flush();
    frame_->setWindowTitle(QString("(Inactive %1)").arg(frame_->windowTitle()));
}

}  // namespace platform::qt
