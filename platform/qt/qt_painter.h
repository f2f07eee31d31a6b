// The paint step's drawing on a QPainter.
#pragma once

#include <QPainter>

#include "platform/window_system.h"

namespace platform::qt {

class qt_painter final : public painter {
public:
    // Draws on `qp`, over a client area of `size`.
    qt_painter(QPainter& qp, QSize size) : qp_(qp), size_(size) {}

    int width() const override { return size_.width(); }
    int height() const override { return size_.height(); }
    void draw_line(int x1, int y1, int x2, int y2) override;
    void draw_grey(int x, int y, int w, int h, std::span<const std::uint8_t> grey) override;
    void draw_text(int x, int y, std::string_view text) override;
    int text_height() const override;

private:
    QPainter& qp_;
    QSize size_;
};

// w x h grey levels, row after row, as an image that shares them.
QImage grey_image(const std::uint8_t* grey, int w, int h);

}  // namespace platform::qt
