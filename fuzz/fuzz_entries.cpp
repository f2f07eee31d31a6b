#include "fuzz/fuzz_entries.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "apertures/aperture_list.h"
#include "device/bands.h"
#include "device/init.h"
#include "gerber/gerber_reader.h"
#include "gerber/plot_lists.h"
#include "platform/services.h"
#include "raster/plot_loop.h"
#include "raster/indexed_raster.h"
#include "shell/commands.h"
#include "shell/options.h"

namespace fuzz {

namespace {

// A fresh platform for one input: nothing leaks from one input to the next.
struct session {
    platform::memory_console console;
    platform::simulated_card card;
    platform::failing_memory heap;
    platform::memory_files files;
    platform::fixed_vds vds{false, platform::vds_registers{0, 0, 0, 0, 0, 0, true}};
    platform::scoped_services installed{platform::services{&console, &card, &heap, &files, &vds}};

    session()
    {
        heap.set_budget(64u << 20);  // a plot or a table bigger than this is not what is being looked for
        raster::raster_threads = 2;  // still more than one, so bands are rastered side by side
        device::init_proc();
        shell::reset_shell_state();
    }
    ~session() { device::release_program_state(); }

    void read(const std::string& text, std::int32_t (*reader)(apertures::text_reader&))
    {
        std::unique_ptr<platform::input_file> file = platform::memory_input(text);
        std::int32_t count = 0;
        if (shell::read_text(*file, reader, count))
            std::abort();  // an in-memory file always reads
        console.clear();  // the transcript grows with the input; only crashes matter here
    }
};

const char* const fixed_apertures =
    "D10 C 10 10 0 F\r\nD11 R 8 4 0 F\r\nD12 O 9 5 0 F\r\nD13 T 11 7 3 F\r\nD14 C 11 11 5 D\r\n";

}  // namespace

void aperture_list(const std::uint8_t* data, std::size_t size)
{
    session s;
    s.read(std::string(reinterpret_cast<const char*>(data), size), apertures::read_aperture_list);
}

void gerber_file(const std::uint8_t* data, std::size_t size)
{
    session s;
    s.read(fixed_apertures, apertures::read_aperture_list);
    s.read(std::string(reinterpret_cast<const char*>(data), size), gerber::read_gerber_file);
}

void whole_job(const std::uint8_t* data, std::size_t size)
{
    session s;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string list = cut == std::string::npos ? std::string(fixed_apertures) : input.substr(0, cut);
    const std::string plot = cut == std::string::npos ? input : input.substr(cut + 1);
    s.read(list, apertures::read_aperture_list);
    s.read(plot, gerber::read_gerber_file);
    if (!plot.empty() && (plot[0] & 1))
        shell::mirror_plot_lists();
    const raster::plot_choices choices{!plot.empty() && (plot[0] & 2)};
    device::setup_bands();
    const gerber::extents& e = gerber::plot_extents;
    if (!device::bands_complete() || e.x_max - e.x_min > 600 || e.y_max - e.y_min > 600)
        return;  // nothing to plot, or a plot too big to run on every input
    if (raster::run_plot(choices, raster::raster_path::literal))
        std::abort();
    const std::string literal = *s.files.get("picture.dat");
    if (raster::run_plot(choices, raster::raster_path::indexed))
        std::abort();
    if (literal != *s.files.get("picture.dat"))
        std::abort();  // the band index and the literal walk disagree
}

}  // namespace fuzz
