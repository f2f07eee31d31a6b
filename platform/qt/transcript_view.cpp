/*
 * Keeps the transcript as one string with an index of line starts, and paints from the two. Adding
 * lines changes only the string, the index and the widest length; show_new_lines() then moves
 * shown_ up to the index's size, sets the scroll ranges and asks for a repaint. The scroll bars
 * hold the view's position, and painting reads it from them.
 */
#include "platform/qt/transcript_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace platform::qt {

transcript_view::transcript_view(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);  // the keys of the scroll bars
}

void transcript_view::add_line(std::string_view line)
{
    starts_.push_back(text_.size());
    text_ += line;
    text_ += '\n';
    widest_ = std::max(widest_, line.size());
}

std::size_t transcript_view::add_lines(std::string_view lines)
{
    const std::size_t before = starts_.size();
    std::size_t start = text_.size();
    text_ += lines;
    // The text must end in LF, since the search for a line's end relies on finding one. An empty
    // text adds nothing.
    while (start < text_.size()) {
        const std::size_t end = text_.find('\n', start);
        starts_.push_back(start);
        widest_ = std::max(widest_, end - start);
        start = end + 1;
    }
    return starts_.size() - before;
}

void transcript_view::show_new_lines()
{
    if (shown_ == starts_.size())
        return;
    // Read before update_ranges() raises the maximum; afterwards a view that stood at the end
    // would look scrolled back.
    const bool at_end = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    shown_ = starts_.size();
    update_ranges();
    if (at_end)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

std::string_view transcript_view::shown_text() const
{
    // While added lines wait to be shown, the text on screen stops where the first of them starts.
    return std::string_view(text_).substr(0, shown_ < starts_.size() ? starts_[shown_] : text_.size());
}

int transcript_view::lines_in_view() const
{
    return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

void transcript_view::update_ranges()
{
    const int count = static_cast<int>(std::min<std::size_t>(shown_, INT_MAX));
    verticalScrollBar()->setRange(0, std::max(0, count - lines_in_view()));
    verticalScrollBar()->setPageStep(lines_in_view());
    const qint64 width = static_cast<qint64>(widest_) * fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Counts on a fixed-width font, so one digit's advance serves for any character. The 8 covers
    // the 4 pixels paintEvent() leaves at the left and as many at the right.
    horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(width - viewport()->width() + 8, 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

void transcript_view::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics = fontMetrics();
    const int left = 4 - horizontalScrollBar()->value();
    const std::size_t first = first_shown();
    // One line more than fits whole, for the one cut off at the bottom edge.
    const std::size_t last = std::min(shown_, first + static_cast<std::size_t>(lines_in_view()) + 1);
    for (std::size_t i = first; i < last; ++i) {
        // Leaves out the LF: with "ab\ncd\n" the starts are 0 and 3, and the lines end at 2 and 5.
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size() - 1;
        const QString line = QString::fromLatin1(text_.data() + starts_[i], static_cast<qsizetype>(end - starts_[i]));
        painter.drawText(left, static_cast<int>(i - first) * metrics.lineSpacing() + metrics.ascent(), line);
    }
}

void transcript_view::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // As in show_new_lines(), taken before the ranges change: a lower window holds fewer lines,
    // which raises the maximum.
    const bool at_end = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    update_ranges();
    if (at_end)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void transcript_view::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction("Copy all", [this] {
        const std::string_view shown = shown_text();
        QApplication::clipboard()->setText(QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
    });
    menu.exec(event->globalPos());
}

}  // namespace platform::qt
