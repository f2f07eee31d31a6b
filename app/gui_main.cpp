// kavrolex-gui: the operator's window on Qt, with the console beside it.
//
// Files named on its command line are opened as if dropped on the window:
// each by the command its content calls for.
//
// For scripts and the README's screenshot the window can also be driven:
//   kavrolex-gui [--aperture FILE] [--gerber FILE] [--plot] [--screenshot PNG]
//                [--loupe-screenshot PNG]
// plays those commands in the window (Enter is pressed for the console wait),
// saves the window (or the raster loupe, zoomed in) as PNG, and closes it. Nobody is asked anything: each
// message box goes to stderr as "message CAPTION: TEXT", and the run exits 1
// when one was shown or a file failed.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>

#include "app/options.h"
#include "device/card.h"
#include "device/init.h"
#include "platform/qt/qt_window.h"
#include "platform/services.h"
#include "platform/stop_signal.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace {

const std::array<app::option, 5> script_options{{
    {"aperture", 0, "FILE", "File > Aperture..., FILE chosen", "Commands played in the window, which then closes:"},
    {"gerber", 0, "FILE", "File > Gerber..., FILE chosen, Enter at the wait"},
    {"plot", 0, nullptr, "File > Plot"},
    {"screenshot", 0, "PNG", "save the window as PNG"},
    {"loupe-screenshot", 0, "PNG", "the raster loupe on the last plot, zoomed\n"
                                       "in to single dots on an edge, saved as PNG"},
}};

const app::program_info gui_program{
    "kavrolex-gui",
    "[OPTION]... [FILE]...",
    "The operator's window, with the console transcript in a window of its own.\n"
    "Each FILE is opened as if dropped on the window: an aperture list, a\n"
    "classic plot file or an RS-274X file (imported), told by its content.\n"
    "It needs a display (X11 or Wayland; QT_QPA_PLATFORM=offscreen for none).\n",
    script_options,
    "Outputs: picture.dat in the current folder; the transcript in the console\n"
    "window, which stays, titled \"(Inactive ...)\", until it is closed.\n",
    SIZE_MAX,
};

// The commands of the command line, each in an event of its own once the one
// before has returned, as the operator would choose them; a file failure
// drops the rest but the close. Unattended, Enter is pressed at each console
// wait and the window closes after the last step; otherwise the operator
// answers and goes on.
class script {
public:
    script(platform::qt::qt_window_system& window, platform::qt::console_window& console, bool unattended)
        : window_(window), console_(console), unattended_(unattended)
    {
    }

    void add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void start()
    {
        if (unattended_) {
            console_.on_wait = [this] { QTimer::singleShot(0, window_.frame(), [this] { console_.type_line(""); }); };
            steps_.push_back([this] { window_.frame()->close(); });
        }
        post_next();
    }

private:
    // Queued on the main window, so that a step still queued when the window
    // is gone is dropped rather than played on it.
    void post_next() { QTimer::singleShot(0, window_.frame(), [this] { next(); }); }

    // Once a stop has come nothing more is played: the stop lines written on
    // the way out let queued events run.
    void next()
    {
        if (steps_.empty() || platform::pending_stop())
            return;
        std::function<void()> step = std::move(steps_.front());
        steps_.pop_front();
        step();
        if (window_.file_failed())  // the close, if it is to come, stays
            steps_.erase(steps_.begin(), steps_.end() - (unattended_ && !steps_.empty() ? 1 : 0));
        post_next();
    }

    platform::qt::qt_window_system& window_;
    platform::qt::console_window& console_;
    std::deque<std::function<void()>> steps_;
    bool unattended_;
};

// The marked dot nearest the middle of the raster with a clear right
// neighbour, at a step of its edge (the row above ends elsewhere): where a
// zoomed view shows single dots of a round or oblique edge.
std::pair<int, int> edge_near_middle(const platform::dot_bitmap& raster)
{
    std::pair<int, int> best{raster.width / 2, raster.height / 2};
    long long nearest = -1;
    for (int y = 1; y < raster.height; ++y)
        for (int x = 0; x + 1 < raster.width; ++x) {
            if (!raster.dot(x, y) || raster.dot(x + 1, y) || (raster.dot(x, y - 1) && !raster.dot(x + 1, y - 1)))
                continue;
            const long long dx = x - raster.width / 2, dy = y - raster.height / 2, d = dx * dx + dy * dy;
            if (nearest < 0 || d < nearest) {
                nearest = d;
                best = {x, y};
            }
        }
    return best;
}

// The loupe opened on the last plot at 12 screen pixels a dot, saved.
void save_loupe(platform::qt::qt_window_system& window, const QString& path)
{
    window.show_loupe();
    platform::qt::raster_loupe* loupe = window.loupe();
    if (!loupe || !loupe->view()) {
        std::cerr << "kavrolex-gui: no plot to look at\n";
        return;
    }
    loupe->resize(800, 600);
    QCoreApplication::sendPostedEvents();
    platform::raster_view& view = *loupe->view();
    view.resize(loupe->canvas()->width(), loupe->canvas()->height());
    const auto [x, y] = edge_near_middle(view.raster());
    const double zoom = 12;
    view.set_view(zoom, x + 0.5 - view.width() / 2.0 / zoom, y + 0.5 - view.height() / 2.0 / zoom);
    loupe->status_line()->setText(
        QString::fromStdString(view.position_text(view.width() / 2.0, view.height() / 2.0)));
    loupe->grab().save(path);
}

// The console stays, titled "(Inactive ...)", until the operator closes it;
// a stop signal meanwhile ends the wait for that.
int keep_console_until_closed(QApplication& app)
{
    QTimer stop_watch;
    QObject::connect(&stop_watch, &QTimer::timeout, [&app] {
        if (int signal = platform::pending_stop())
            app.exit(128 + signal);
    });
    stop_watch.start(100);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    // Before the toolkit starts: help and usage errors need no display.
    app::command_line line = app::read_command_line(gui_program, argc, argv, std::cout, std::cerr);
    if (line.exit_status)
        return *line.exit_status;
    // Said plainly here, where the toolkit would abort with its plugin error.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::cerr << "kavrolex-gui: no display: DISPLAY and WAYLAND_DISPLAY are unset (run it in a desktop\n"
                     "session, under xvfb-run, or with QT_QPA_PLATFORM=offscreen)\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Kavrolex");
    QApplication::setApplicationName("kavrolex-gui");
    QApplication::setApplicationVersion(KAVROLEX_VERSION);
    platform::qt::console_window console;
    platform::simulated_card card;
    platform::installed() = {&console, &card, &platform::system_heap(), &platform::disk_files(),
                             &platform::absent_vds()};
    platform::qt::qt_window_system window(console);
    platform::install_stop_handlers();

    const bool scripted = std::any_of(line.args.begin(), line.args.end(), [](const app::given& g) { return g.opt; });
    script steps(window, console, scripted);
    std::deque<std::string> files;
    for (const app::given& arg : line.args) {
        if (!arg.opt) {
            steps.add([&window, path = arg.value] { window.open_files({path}); });
        } else if (arg.is("aperture") || arg.is("gerber")) {
            files.push_back(arg.value);
            const int id = arg.is("aperture") ? shell::id_aperture : shell::id_gerber;
            steps.add([&window, id] { window.action(id)->trigger(); });
        } else if (arg.is("plot")) {
            steps.add([&window] { window.action(shell::id_plot)->trigger(); });
        } else if (arg.is("loupe-screenshot")) {
            steps.add([&window, path = QString::fromStdString(arg.value)] { save_loupe(window, path); });
        } else {
            const QString path = QString::fromStdString(arg.value);
            steps.add([&window, path] {
                window.frame()->resize(window.frame()->sizeHint());  // a small screen may have cut it down
                window.frame()->grab().save(path);
            });
        }
    }
    bool message_shown = false;
    if (scripted) {
        window.choose_file = [&files](std::string_view, std::string_view) -> std::optional<std::string> {
            if (files.empty())
                return std::nullopt;
            std::string next = files.front();
            files.pop_front();
            return next;
        };
        // Nobody is there to answer: each box is said on stderr, as the
        // headless front end says it, and taken as answered.
        window.show_message = [&message_shown](std::string_view text, std::string_view caption) {
            message_shown = true;
            std::cerr << "message " << caption << ": " << text << '\n';
        };
    }
    steps.start();

    try {
        shell::run_program(window);
    } catch (const platform::stop_request& stop) {
        device::stop_plotter();  // the plotter never runs on after the program
        device::release_program_state();
        return 128 + stop.signal;
    } catch (const platform::closed_during_wait&) {
        device::stop_plotter();
    } catch (const std::exception& failure) {
        device::stop_plotter();
        std::cerr << "kavrolex-gui: " << failure.what() << '\n';
        device::release_program_state();
        return 1;
    }
    console.set_inactive();
    device::release_program_state();
    if (scripted)
        return message_shown || window.file_failed() ? 1 : 0;
    return keep_console_until_closed(app);
}
