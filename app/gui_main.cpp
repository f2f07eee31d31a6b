// kavrolex-gui: the operator's window on Qt, with the console beside it.
//
// For scripts and the README's screenshot the window can also be driven:
//   kavrolex-gui [--aperture FILE] [--gerber FILE] [--plot] [--screenshot PNG]
// plays those commands in the window (Enter is pressed for the console wait),
// saves the window as PNG, and closes it.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "device/card.h"
#include "device/init.h"
#include "platform/qt/qt_window.h"
#include "platform/services.h"
#include "platform/stop_signal.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace {

const std::array<app::option, 4> script_options{{
    {"aperture", 0, "FILE", "File > Aperture..., FILE chosen", "Commands played in the window, which then closes:"},
    {"gerber", 0, "FILE", "File > Gerber..., FILE chosen, Enter at the wait"},
    {"plot", 0, nullptr, "File > Plot"},
    {"screenshot", 0, "PNG", "save the window as PNG"},
}};

const app::program_info gui_program{
    "kavrolex-gui",
    "[OPTION]...",
    "The operator's window, with the console transcript in a window of its own.\n"
    "It needs a display (X11 or Wayland; QT_QPA_PLATFORM=offscreen for none).\n",
    script_options,
    "Outputs: picture.dat in the current folder; the transcript in the console\n"
    "window, which stays, titled \"(Inactive ...)\", until it is closed.\n",
};

// The commands of the command line, one per tick of the event loop; a console
// wait is answered with Enter.
void play_script(platform::qt::qt_window_system& window, platform::qt::console_window& console,
                 std::deque<std::function<void()>> steps, QTimer& ticker)
{
    auto busy = std::make_shared<bool>(false);
    QObject::connect(&ticker, &QTimer::timeout, [&window, &console, steps, busy]() mutable {
        if (!window.frame())
            return;
        if (console.waiting()) {
            console.type_line("");
            return;
        }
        if (steps.empty() || *busy)
            return;
        // In an event of its own: a step that waits on the console must not
        // hold up this timer, which answers that wait. The next step waits
        // until this one is over, as the operator would.
        QTimer::singleShot(0, [step = steps.front(), busy] {
            *busy = true;
            step();
            *busy = false;
        });
        steps.pop_front();
    });
    ticker.start(20);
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
    platform::qt::console_window console;
    platform::simulated_card card;
    platform::installed() = {&console, &card, &platform::system_heap(), &platform::disk_files(),
                             &platform::absent_vds()};
    platform::qt::qt_window_system window(console);
    window.closed_during_wait = [&console] {
        device::stop_plotter();  // the plotter never runs on after the program
        console.set_inactive();
        std::exit(0);
    };

    platform::install_stop_handlers();
    QTimer stop_watch;
    QObject::connect(&stop_watch, &QTimer::timeout, [&console] {
        if (int signal = platform::pending_stop()) {
            device::stop_plotter();
            console.set_inactive();
            std::exit(128 + signal);
        }
    });
    stop_watch.start(100);

    std::deque<std::function<void()>> steps;
    std::deque<std::string> files;
    const bool scripted = !line.args.empty();
    for (const app::given& arg : line.args) {
        if (arg.is("aperture") || arg.is("gerber")) {
            files.push_back(arg.value);
            const int id = arg.is("aperture") ? shell::id_aperture : shell::id_gerber;
            steps.push_back([&window, id] { window.action(id)->trigger(); });
        } else if (arg.is("plot")) {
            steps.push_back([&window] { window.action(shell::id_plot)->trigger(); });
        } else {
            const QString path = QString::fromStdString(arg.value);
            steps.push_back([&window, path] {
                window.frame()->resize(window.frame()->sizeHint());  // a small screen may have cut it down
                window.frame()->grab().save(path);
            });
        }
    }
    QTimer ticker;
    if (scripted) {
        window.choose_file = [&files](std::string_view) -> std::optional<std::string> {
            if (files.empty())
                return std::nullopt;
            std::string next = files.front();
            files.pop_front();
            return next;
        };
        steps.push_back([&window] { window.frame()->close(); });
        play_script(window, console, std::move(steps), ticker);
    }

    shell::run_program(window);
    console.set_inactive();
    device::release_program_state();
    if (scripted)
        return 0;
    return QApplication::exec();  // the console stays until the operator closes it
}
