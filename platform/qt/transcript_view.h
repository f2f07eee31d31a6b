// The console's transcript on screen: whole lines kept as they came, and only
// the lines in view painted, so that appending a listing of a hundred
// thousand lines costs no more than copying it.
#pragma once

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::qt {

class transcript_view final : public QAbstractScrollArea {
public:
    explicit transcript_view(QWidget* parent);

    // A whole line, without its LF; on screen from the next show_new_lines().
    void add_line(std::string_view line);
    // Whole lines, each ending in LF, likewise; how many.
    std::size_t add_lines(std::string_view lines);
    // The lines added since are shown; the view follows them when it showed
    // the last line before.
    void show_new_lines();
    // Every line added, each ending in LF.
    const std::string& text() const { return text_; }
    // The lines on screen, each ending in LF.
    std::string_view shown_text() const;
    // The first line in view.
    std::size_t first_shown() const { return static_cast<std::size_t>(verticalScrollBar()->value()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int lines_in_view() const;
    void update_ranges();

    std::string text_;                 // Latin-1, as the console writes it
    std::vector<std::size_t> starts_;  // where each line begins in text_
    std::size_t shown_ = 0;            // the lines on screen: the first shown_ of starts_
    std::size_t widest_ = 0;           // characters in the longest line
};

}  // namespace platform::qt
