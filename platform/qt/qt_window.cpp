#include "platform/qt/qt_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/services.h"
#include "platform/stop_signal.h"
#include "platform/qt/qt_painter.h"

namespace platform::qt {

namespace {

// The local files among what is dragged; nothing when anything else is.
std::vector<std::string> local_files(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

}  // namespace

// Closing never asks a question: the close query always agrees. While a
// plot runs the window stays. Files dropped on the window are opened by
// their content, except while a plot runs.
class qt_window_system::frame_window final : public QMainWindow {
public:
    explicit frame_window(qt_window_system& owner) : owner_(owner) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!owner_.plotting_ && !local_files(event->mimeData()).empty())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        std::vector<std::string> paths = local_files(event->mimeData());
        if (owner_.plotting_ || paths.empty())
            return;
        event->acceptProposedAction();
        // Once the drop is over: a load may wait on the console, and the
        // window the files came from must not wait with it.
        QTimer::singleShot(0, this, [this, paths = std::move(paths)] { owner_.open_files(paths); });
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (owner_.on_close())
            event->accept();
        else
            event->ignore();
    }

private:
    qt_window_system& owner_;
};

// The client area: the controls at their places, and the paint step.
class qt_window_system::client_widget final : public QWidget {
public:
    // Takes the focus when clicked, so that Enter reaches the preview.
    client_widget(qt_window_system& owner, QSize size, QWidget* parent) : QWidget(parent), owner_(owner), size_(size)
    {
        setFocusPolicy(Qt::ClickFocus);
    }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter qp(this);
        qp.setPen(QPen(Qt::black, 1));
        qt_painter drawing(qp, size());
        if (!owner_.ending_)
            owner_.events_->paint(drawing);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (!owner_.ending_)
            owner_.events_->activate(event->position().toPoint().x(), event->position().toPoint().y());
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !owner_.ending_)
            owner_.events_->activate(-1, -1);
        else
            QWidget::keyPressEvent(event);
    }

private:
    qt_window_system& owner_;
    QSize size_;
};

namespace {

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr const char* folder_key = "file_dialog/folder";

// Sized to its contents, and wide enough for its whole title.
void run_about_box(QWidget* owner)
{
    QDialog about(owner);
    about.setWindowTitle("About Kavrolex");
    auto* layout = new QVBoxLayout(&about);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* icon = new QLabel(&about);
    icon->setPixmap(about.style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    layout->addWidget(new QLabel("Gerber file Kavrolex program", &about));
    layout->addWidget(new QLabel("Version " + QCoreApplication::applicationVersion(), &about));
    layout->addWidget(icon);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    QObject::connect(ok, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(ok);
    // Room for the title and the caption's buttons beside it.
    const int title_width = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(about.windowTitle());
    about.resize(std::max(about.sizeHint().width(), title_width + 160), about.sizeHint().height());
    about.exec();
}

}  // namespace

qt_window_system::qt_window_system(console_window& console) : console_(console)
{
    // Starts in the folder of the last file chosen, kept across runs.
    choose_file = [this](std::string_view title, std::string_view pattern) -> std::optional<std::string> {
        QSettings settings;
        QFileDialog dialog(frame_.get(), text_of(title), settings.value(folder_key, QDir::currentPath()).toString());
        dialog.setNameFilters({text_of(pattern), "All files (*)"});
        // Any name may be typed: one without its extension gets the pattern's.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString path = dialog.selectedFiles().front();
        settings.setValue(folder_key, QFileInfo(path).absolutePath());
        return path.toStdString();
    };
    show_message = [this](std::string_view text, std::string_view caption) {
        QMessageBox box(QMessageBox::NoIcon, text_of(caption), text_of(text), QMessageBox::Ok, frame_.get());
        box.exec();
    };
    show_about_box = [this] { run_about_box(frame_.get()); };
    QObject::connect(&stop_watch_, &QTimer::timeout, [this] {
        if (int signal = pending_stop())
            end_program(std::make_exception_ptr(stop_request{signal}));
    });
}

qt_window_system::~qt_window_system() = default;

void qt_window_system::create_main_window(const window_layout& layout, window_events& events)
{
    events_ = &events;
    frame_ = std::make_unique<frame_window>(*this);
    frame_->setWindowTitle(text_of(layout.title));
    client_ = new client_widget(*this, QSize(layout.client_width, layout.client_height), frame_.get());
    frame_->setCentralWidget(client_);
    build_menus(layout);
    build_controls(layout);
    build_status_bar();
    frame_->show();
    console_.move_clear_of(frame_->frameGeometry());  // the main window would hide it
    stop_watch_.start(100);
}

// Below the client area: the last command's message, the notice of a
// console wait, and the plot's progress.
void qt_window_system::build_status_bar()
{
    QStatusBar* bar = frame_->statusBar();
    message_ = new QLabel(frame_.get());
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long path never widens the window
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(message_, 1);
    wait_notice_ = new QPushButton("Waiting for Enter in the console", frame_.get());
    wait_notice_->setFlat(true);
    QFont bold = wait_notice_->font();
    bold.setBold(true);  // the operator's next step is elsewhere
    wait_notice_->setFont(bold);
    wait_notice_->setToolTip("Click to bring the console forward");
    wait_notice_->hide();
    QObject::connect(wait_notice_, &QPushButton::clicked, frame_.get(), [this] { console_.bring_forward(); });
    bar->addPermanentWidget(wait_notice_);
    progress_ = new QProgressBar(frame_.get());
    progress_->setFormat("band %v of %m");
    progress_->hide();
    bar->addPermanentWidget(progress_, 1);
}

void qt_window_system::build_menus(const window_layout& layout)
{
    for (const menu_layout& m : layout.menus) {
        QMenu* menu = frame_->menuBar()->addMenu(text_of(m.title));
        for (const menu_item& item : m.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(text_of(item.text));
            action->setEnabled(!item.grayed);
            const int id = item.id;
            if (id == layout.exit_command)
                QObject::connect(action, &QAction::triggered, frame_.get(), &QWidget::close);
            else
                QObject::connect(action, &QAction::triggered, frame_.get(), [this, id] { dispatch(id); });
            actions_[id] = action;
        }
    }
}

void qt_window_system::build_controls(const window_layout& layout)
{
    QWidget* previous = nullptr;
    for (const control_layout& c : layout.controls) {
        const QString text = text_of(c.text);
        QWidget* widget;
        if (c.kind == control_kind::check_box) {
            auto* box = new QCheckBox(text, client_);  // toggles itself, then notifies
            const int id = c.id;
            QObject::connect(box, &QCheckBox::clicked, client_, [this, id] { dispatch(id); });
            box->setToolTip(text_of(c.tip));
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

void qt_window_system::dispatch(int id)
{
    run_command([this, id] { return events_->command(id); });
}

void qt_window_system::run_command(const std::function<command_result()>& command)
{
    if (ending_)
        return;
    try {
        last_result_ = command();
    } catch (...) {  // nothing may unwind through the toolkit's frames
        end_program(std::current_exception());
    }
}

void qt_window_system::open_files(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        run_command([this, &path] { return events_->open_file(path); });
        if (ending_ || file_failed())
            return;
    }
}

// The first reason wins; a console wait in progress is given up, and the
// commands around it see the reason again when it returns.
void qt_window_system::end_program(std::exception_ptr why)
{
    if (!ending_)
        ending_ = why;
    stop_watch_.stop();
    console_.abandon_wait();
    loop_.quit();
}

void qt_window_system::run_event_loop()
{
    if (!closed_ && !ending_)
        loop_.exec();
    if (ending_)
        std::rethrow_exception(ending_);
}

bool qt_window_system::on_close()
{
    if (plotting_)
        return false;
    // Once the program is ending its main window may be gone: a line
    // written on the way out shows the console and runs posted events.
    if (!ending_)
        events_->close_query();
    closed_ = true;
    if (console_.waiting())
        end_program(std::make_exception_ptr(closed_during_wait{}));
    loop_.quit();
    return true;
}

bool qt_window_system::is_checked(int id) { return boxes_.at(id)->isChecked(); }

void qt_window_system::set_text(int id, std::string_view text)
{
    lines_.at(id)->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

std::optional<std::string> qt_window_system::open_file_dialog(std::string_view title, std::string_view pattern)
{
    std::optional<std::string> path = choose_file(title, pattern);
    if (!path)
        return std::nullopt;
    return with_default_extension(*path, pattern, files());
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
    // The controls are disabled meanwhile: a click is dropped, not held
    // for after the plot.
    QCoreApplication::processEvents();
}

void qt_window_system::plot_running(bool running)
{
    plotting_ = running;
    frame_->menuBar()->setEnabled(!running);
    for (auto& [id, box] : boxes_)
        box->setEnabled(!running);
    if (!running)
        progress_->hide();
}

void qt_window_system::show_status(std::string_view text)
{
    message_->setText(text_of(text));
    message_->setToolTip(message_->text());
}

std::optional<std::string> qt_window_system::read_console_line()
{
    wait_notice_->show();
    std::optional<std::string> line = console_.read_line();
    wait_notice_->hide();
    if (ending_)
        std::rethrow_exception(ending_);
    return line;
}

void qt_window_system::keep_raster(std::shared_ptr<const dot_bitmap> raster, raster_saver save)
{
    kept_ = std::move(raster);
    save_ = save;
    if (loupe_)
        loupe_->show_raster(kept_, save_);
}

void qt_window_system::show_loupe()
{
    if (!kept_)
        return;
    if (!loupe_) {
        loupe_ = std::make_unique<raster_loupe>();
        loupe_->resize(900, 700);
        loupe_->show();
        loupe_->show_raster(kept_, save_);
    }
    loupe_->show();
    loupe_->raise();
    loupe_->activateWindow();
}

QAction* qt_window_system::action(int id) const { return actions_.at(id); }
QCheckBox* qt_window_system::check_box(int id) const { return boxes_.at(id); }
QLabel* qt_window_system::status_line(int id) const { return lines_.at(id); }

}  // namespace platform::qt
