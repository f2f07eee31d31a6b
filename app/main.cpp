// kavrolex: the headless front end. The operator's events come from the
// command line; the transcript goes to stdout and the window's events to stderr.
#include <exception>
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "device/card.h"
#include "platform/headless_window.h"
#include "platform/services.h"
#include "platform/stdio_console.h"
#include "platform/stop_signal.h"
#include "raster/plot_loop.h"
#include "shell/plot_listing.h"
#include "shell/program.h"

int main(int argc, char** argv)
{
    app::command_line line = app::read_command_line(app::headless_program, argc, argv, std::cout, std::cerr);
    if (line.exit_status)
        return *line.exit_status;
    std::string error;
    std::optional<app::invocation> run = app::invocation_of(line.args, error);
    if (!run)
        return app::usage_error(app::headless_program, error, std::cerr);

    platform::simulated_card simulated;
    std::unique_ptr<platform::port_io> card;
    if (!run->port_path.empty()) {
        platform::file_error port_error;
        card = platform::open_port_file(run->port_path, port_error);
        if (!card) {
            std::cerr << "kavrolex: cannot open the card's ports at " << platform::describe(port_error) << '\n';
            return 2;
        }
    }

    platform::stdio_console console;
    platform::installed() = {&console, card ? card.get() : &simulated, &platform::system_heap(),
                             &platform::disk_files(), &platform::absent_vds()};
    // A job's lists, band index and band buffers take some megabytes written
    // once each, whose first writes in small pages cost a tenth of the job.
    platform::grow_heap_in_large_pages(64u << 20);
    platform::install_stop_handlers();
    raster::png_path = run->png_path;
    raster::tiff_path = run->tiff_path;
    platform::headless_window window(std::move(run->actions), std::cerr);
    shell::listing_beside_plot = true;  // standard output takes the listing from a thread of its own

    int status = 0;
    try {
        shell::run_program(window);
        status = window.file_failed() || window.message_shown() ? 1 : 0;
    } catch (const platform::stop_request& stop) {
        device::stop_plotter();  // the plotter never runs on after the program
        status = 128 + stop.signal;
    } catch (const std::exception& failure) {
        device::stop_plotter();
        std::cerr << "kavrolex: " << failure.what() << '\n';
        status = 1;
    }
    console.flush();
    // The lists, the apertures and the band lines are not given back one by
    // one: the process ends here and they go with it.
    return status;
}
