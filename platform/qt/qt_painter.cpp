/*
 * Passes lines, grey pictures and text on to a borrowed QPainter, whose pen and font decide how
 * they look.
 */
#include "platform/qt/qt_painter.h"

#include <QFontMetrics>

namespace platform::qt {

void qt_painter::draw_line(int x1, int y1, int x2, int y2) { qp_.drawLine(x1, y1, x2, y2); }

QImage grey_image(const std::uint8_t* grey, int w, int h)
{
    // The second w is the bytes in a row; Qt would otherwise expect rows padded to 4 bytes.
    return QImage(grey, w, h, w, QImage::Format_Grayscale8);
}

void qt_painter::draw_grey(int x, int y, int w, int h, std::span<const std::uint8_t> grey)
{
    if (w <= 0 || h <= 0 || grey.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        return;
    qp_.drawImage(x, y, grey_image(grey.data(), w, h));
}

void qt_painter::draw_text(int x, int y, std::string_view text)
{
    const QFontMetrics metrics = qp_.fontMetrics();
    // drawText places the baseline, so adding the ascent makes y the top of the text.
    qp_.drawText(x, y + metrics.ascent(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int qt_painter::text_height() const { return qp_.fontMetrics().height(); }

}  // namespace platform::qt
