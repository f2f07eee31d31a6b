/*
 * Shows a plot's bitmap in a window where the mouse zooms, pans and measures, and saves it as TIFF
 * or PNG. show_raster builds the raster_view that renders the picture and turns pointer places
 * into text; the canvas asks its owner for that view when it needs it, because each new plot
 * replaces it. Mouse and keys change the view and call update(), and paintEvent then renders it
 * anew. Choosing a path and reporting a failure go through function members that the constructor
 * sets to Qt dialogs.
 */
#include "platform/qt/qt_loupe.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QWheelEvent>
#include <cmath>

#include "platform/qt/qt_painter.h"
#include "platform/services.h"

namespace platform::qt {

// The picture of the visible part, and the mouse and keys that move it.
class raster_loupe::canvas_widget final : public QWidget {
public:
    explicit canvas_widget(raster_loupe& owner) : QWidget(&owner), owner_(owner)
    {
        // Key events reach a widget only while it has the focus; this lets a click or Tab give it.
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt sends moves only while a button is held, and the position text
        // would not follow the pointer.
        setMouseTracking(true);
        setMinimumSize(200, 150);
    }
    QSize sizeHint() const override { return {800, 600}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter qp(this);
        raster_view* view = owner_.view();
        if (!view) {
            qp.fillRect(rect(), QColor(raster_view::outside_grey, raster_view::outside_grey, raster_view::outside_grey));
            qp.drawText(rect(), Qt::AlignCenter, "No plot yet");
            return;
        }
        const std::vector<std::uint8_t> grey = view->render();
        qp.drawImage(0, 0, grey_image(grey.data(), view->width(), view->height()));
        if (measuring_) {
            qp.setPen(QPen(Qt::red, 1));
            qp.drawLine(from_, to_);
        }
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Keeps the rendered picture as large as the canvas. Without a plot there is nothing to
        // resize; show_raster passes on the size when one comes.
        if (raster_view* view = owner_.view())
            view->resize(width(), height());
    }
    void wheelEvent(QWheelEvent* event) override
    {
        raster_view* view = owner_.view();
        if (!view)
            return;
        const QPointF at = event->position();
        // A wheel notch is 120 units: one notch zooms by 1.25, two at once by 1.5625, one back by
        // 0.8, and the fractions of a finer wheel multiply up to the same.
        view->zoom_about(std::pow(1.25, event->angleDelta().y() / 120.0), at.x(), at.y());
        say_where(at.toPoint());
        update();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        from_ = to_ = event->position().toPoint();
        // Shift counts only at the press, so letting it go midway does not turn a measure into a
        // drag.
        measuring_ = event->modifiers() & Qt::ShiftModifier;
        dragging_ = !measuring_;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        raster_view* view = owner_.view();
        if (!view)
            return;
        const QPoint at = event->position().toPoint();
        if (dragging_) {
            // to_ holds the last place seen, so each move pans by the step since then: from x 100
            // to 103 and on to 105 pans by 3, then 2.
            view->pan(at.x() - to_.x(), at.y() - to_.y());
            to_ = at;
            update();
        } else if (measuring_) {
            // Only the far end moves; from_ stays at the press as the start of the measure.
            to_ = at;
            update();
        }
        say_where(at);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        dragging_ = false;
        if (measuring_) {
            measuring_ = false;
            say_where(event->position().toPoint());
            update();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        raster_view* view = owner_.view();
        if (view && event->key() == Qt::Key_Home) {
            view->fit();
            update();
        } else {
            // The base class leaves a key it does not use unaccepted, so Qt can offer it to the
            // parent window.
            QWidget::keyPressEvent(event);
        }
    }

private:
    // The pointer's place, and while measuring the distance from where the
    // measure started.
    void say_where(QPoint at)
    {
        raster_view* view = owner_.view();
        std::string text = view->position_text(at.x(), at.y());
        if (measuring_)
            text += "   measured " + view->distance_text(from_.x(), from_.y(), at.x(), at.y());
        owner_.status_->setText(QString::fromStdString(text));
    }

    raster_loupe& owner_;
    QPoint from_, to_;
    bool dragging_ = false, measuring_ = false;
};

raster_loupe::raster_loupe()
{
    setWindowTitle("Kavrolex raster");
    // Qt's parent ownership deletes the canvas with the window, as it does the label and the menu
    // actions.
    canvas_ = new canvas_widget(*this);
    setCentralWidget(canvas_);
    QMenu* file = menuBar()->addMenu("&File");
    save_tiff_ = file->addAction("Save as &TIFF...");
    save_png_ = file->addAction("Save as &PNG...");
    QObject::connect(save_tiff_, &QAction::triggered, this, [this] { save(raster_format::tiff); });
    QObject::connect(save_png_, &QAction::triggered, this, [this] { save(raster_format::png); });
    status_ = new QLabel(this);
    statusBar()->addWidget(status_, 1);
    choose_save_path = [this](std::string_view caption, std::string_view pattern) -> std::optional<std::string> {
        const QString filter = QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
        const QString path = QFileDialog::getSaveFileName(
            this, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), QString(), filter);
        // A cancelled dialog gives an empty string; save takes nullopt as a reason to leave
        // without a message.
        if (path.isEmpty())
            return std::nullopt;
        return path.toStdString();
    };
    show_failure = [this](std::string_view text) {
        QMessageBox::warning(this, "Kavrolex", QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    // Must come last: it uses the canvas, both actions and the status label made above.
    show_raster(nullptr, nullptr);
}

raster_loupe::~raster_loupe() = default;

QWidget* raster_loupe::canvas() const { return canvas_; }

void raster_loupe::show_raster(std::shared_ptr<const dot_bitmap> raster, raster_saver saver)
{
    view_.reset();  // the last plot's reductions go with it
    save_ = saver;
    if (raster) {
        view_ = std::make_unique<raster_view>(std::move(raster));
        // The new view has seen none of the earlier resize events, so it gets the canvas's present
        // size before it is fitted.
        view_->resize(canvas_->width(), canvas_->height());
        view_->fit();
    }
    // A raster that comes without a saver can be looked at but not saved.
    save_tiff_->setEnabled(view_ && save_);
    save_png_->setEnabled(view_ && save_);
    status_->setText(view_ ? "Wheel: zoom; drag: pan; Shift+drag: measure; Home: the whole plot" : "No plot yet");
    canvas_->update();
}

void raster_loupe::save(raster_format format)
{
    if (!view_ || !save_)
        return;
    const bool tiff = format == raster_format::tiff;
    std::optional<std::string> path =
        choose_save_path(tiff ? "Save as TIFF" : "Save as PNG", tiff ? "*.tif" : "*.png");
    if (!path)
        return;
    *path = with_default_extension(*path, tiff ? "*.tif" : "*.png", files());
    // The status text changes only on success; a failure goes to show_failure instead.
    if (file_error error = save_(view_->raster(), *path, format))
        show_failure(describe(error));
    else
        status_->setText(QString::fromStdString("Saved " + *path));
}

}  // namespace platform::qt
