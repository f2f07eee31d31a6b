#include "platform/qt/qt_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace platform::qt {

// Closing never asks a question: the close query always agrees.
class qt_window_system::frame_window final : public QMainWindow {
public:
    explicit frame_window(qt_window_system& owner) : owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        owner_.events_->close_query();
        event->accept();
        owner_.on_close();
    }

private:
    qt_window_system& owner_;
};

// The client area: the controls at their places, and the paint step.
class qt_window_system::client_widget final : public QWidget {
public:
    client_widget(qt_window_system& owner, QSize size, QWidget* parent) : QWidget(parent), owner_(owner), size_(size)
    {
    }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter qp(this);
        qp.setPen(QPen(Qt::black, 1));
        struct line_painter final : painter {
            QPainter& qp;
            explicit line_painter(QPainter& p) : qp(p) {}
            void draw_line(int x1, int y1, int x2, int y2) override { qp.drawLine(x1, y1, x2, y2); }
        } lines(qp);
        owner_.events_->paint(lines);
    }

private:
    qt_window_system& owner_;
    QSize size_;
};

qt_window_system::qt_window_system(console_window& console) : console_(console)
{
    choose_file = [](std::string_view pattern) -> std::optional<std::string> {
        const QString filter = QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
        const QString path = QFileDialog::getOpenFileName(nullptr, QString(), filter, filter);
        if (path.isEmpty())
            return std::nullopt;
        return path.toStdString();
    };
    show_message = [this](std::string_view text, std::string_view caption) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok,
                        frame_.get());
        box.exec();
    };
    show_about_box = [this] {
        QDialog about(frame_.get());
        about.setWindowTitle("About Kavrolex");
        auto* layout = new QVBoxLayout(&about);
        auto* icon = new QLabel(&about);
        icon->setPixmap(about.style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
        layout->addWidget(new QLabel("Gerber file Kavrolex program", &about));
        layout->addWidget(icon);
        auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
        QObject::connect(ok, &QDialogButtonBox::accepted, &about, &QDialog::accept);
        layout->addWidget(ok);
        about.exec();
    };
}

qt_window_system::~qt_window_system() = default;

void qt_window_system::create_main_window(const window_spec& layout, window_events& events)
{
    events_ = &events;
    frame_ = std::make_unique<frame_window>(*this);
    frame_->setWindowTitle(QString::fromUtf8(layout.title.data(), static_cast<qsizetype>(layout.title.size())));
    client_ = new client_widget(*this, QSize(layout.client_width, layout.client_height), frame_.get());
    frame_->setCentralWidget(client_);
    build_menus(layout);
    build_controls(layout);
    progress_ = new QProgressBar(frame_.get());
    progress_->setFormat("band %v of %m");
    progress_->hide();
    frame_->statusBar()->addPermanentWidget(progress_, 1);
    frame_->show();
}

void qt_window_system::build_menus(const window_spec& layout)
{
    for (const menu_spec& m : layout.menus) {
        QMenu* menu = frame_->menuBar()->addMenu(QString::fromUtf8(m.title.data(), static_cast<qsizetype>(m.title.size())));
        for (const menu_item& item : m.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size())));
            action->setEnabled(!item.grayed);
            const int id = item.id;
            if (id == layout.exit_command)
                QObject::connect(action, &QAction::triggered, frame_.get(), &QWidget::close);
            else
                QObject::connect(action, &QAction::triggered, frame_.get(), [this, id] { events_->command(id); });
            actions_[id] = action;
        }
    }
}

void qt_window_system::build_controls(const window_spec& layout)
{
    QWidget* previous = nullptr;
    for (const control_spec& c : layout.controls) {
        const QString text = QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()));
        QWidget* widget;
        if (c.kind == control_kind::check_box) {
            auto* box = new QCheckBox(text, client_);  // toggles itself, then notifies
            const int id = c.id;
            QObject::connect(box, &QCheckBox::clicked, client_, [this, id] { events_->command(id); });
            boxes_[id] = box;
            widget = box;
        } else {
            auto* label = new QLabel(text, client_);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setFocusPolicy(Qt::NoFocus);
            lines_[c.id] = label;
            widget = label;
        }
        widget->setGeometry(c.x, c.y, c.w, c.h);
        if (previous && c.kind == control_kind::check_box)
            QWidget::setTabOrder(previous, widget);
        if (c.kind == control_kind::check_box)
            previous = widget;
    }
}

void qt_window_system::run_event_loop()
{
    if (!closed_)
        loop_.exec();
}

void qt_window_system::on_close()
{
    closed_ = true;
    if (console_.waiting()) {
        console_.abandon_wait();
        if (closed_during_wait)
            closed_during_wait();
    }
    loop_.quit();
}

bool qt_window_system::is_checked(int id) { return boxes_.at(id)->isChecked(); }

void qt_window_system::set_text(int id, std::string_view text)
{
    lines_.at(id)->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

std::optional<std::string> qt_window_system::open_file_dialog(std::string_view pattern)
{
    std::optional<std::string> path = choose_file(pattern);
    if (!path)
        return std::nullopt;
    return with_default_extension(*path, pattern);
}

void qt_window_system::message_box(std::string_view text, std::string_view caption) { show_message(text, caption); }

void qt_window_system::repaint() { client_->update(); }

void qt_window_system::show_about() { show_about_box(); }

void qt_window_system::progress(int done, int total)
{
    progress_->setMaximum(total);
    progress_->setValue(done);
    progress_->setVisible(done < total);
    client_->update();
    // Repaints only: no command may start while the plot runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::optional<std::string> qt_window_system::read_console_line() { return console_.read_line(); }

QAction* qt_window_system::action(int id) const { return actions_.at(id); }
QCheckBox* qt_window_system::check_box(int id) const { return boxes_.at(id); }
QLabel* qt_window_system::status_line(int id) const { return lines_.at(id); }

}  // namespace platform::qt
