#include "fuzz/fuzz_entries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <memory>
#include <string>

#include "apertures/aperture_list.h"
#include "apertures/aperture_table.h"
#include "device/bands.h"
#include "device/init.h"
#include "gerber/gerber_reader.h"
#include "gerber/plot_lists.h"
#include "importer/rs274x.h"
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

    // What the reader said of the text, and only that; the count it gave in
    // `*count` when asked.
    std::string read_told(const std::string& text, std::int32_t (*reader)(apertures::text_reader&),
                          std::int32_t* count = nullptr)
    {
        console.clear();
        std::unique_ptr<platform::input_file> file = platform::memory_input(text);
        std::int32_t lines = 0;
        if (shell::read_text(*file, reader, lines))
            std::abort();  // an in-memory file always reads
        if (count)
            *count = lines;
        std::string told = console.text();
        console.clear();
        return told;
    }
    // The transcript grows with the input; only crashes matter here.
    void read(const std::string& text, std::int32_t (*reader)(apertures::text_reader&)) { read_told(text, reader); }
};

const char* const fixed_apertures =
    "D10 C 10 10 0 F\r\nD11 R 8 4 0 F\r\nD12 O 9 5 0 F\r\nD13 T 11 7 3 F\r\nD14 C 11 11 5 D\r\n";

}  // namespace

void aperture_list(const std::uint8_t* data, std::size_t size)
{
    session s;
    s.read(std::string(reinterpret_cast<const char*>(data), size), apertures::read_aperture_list);
}

namespace {

// The chunk size of the next chunked read: a few bytes, so that chunk ends
// fall inside line ends, numbers and long lines.
std::size_t small_chunk = 1;

std::int32_t read_line_by_line(apertures::text_reader& file)
{
    return gerber::read_gerber_file(file, gerber::reader_path::whole_lines);
}

std::int32_t read_in_small_chunks(apertures::text_reader& file)
{
    return gerber::read_gerber_in_chunks(file, 3, small_chunk);
}

// Everything a read leaves: what it said, the lines it counted, every
// record, the counts and the box.
std::string read_outcome(const std::string& text, std::int32_t (*reader)(apertures::text_reader&))
{
    session s;
    s.read(fixed_apertures, apertures::read_aperture_list);
    std::int32_t lines = 0;
    std::ostringstream out;
    out << s.read_told(text, reader, &lines) << lines << '\n';
    for (const gerber::flash_rec* f = gerber::flash_list.head; f; f = f->next)
        out << "F " << f->x << ' ' << f->y << ' ' << f->aperture->d_code << '\n';
    for (const gerber::draw_rec* d = gerber::draw_list.head; d; d = d->next)
        out << "D " << d->x1 << ' ' << d->y1 << ' ' << d->x2 << ' ' << d->y2 << ' ' << d->width << '\n';
    const gerber::counters& n = gerber::plot_counters;
    const gerber::extents& e = gerber::plot_extents;
    out << n.flashes << ' ' << n.point_draws << ' ' << n.vertical_draws << ' ' << n.horizontal_draws << ' '
        << n.diagonal_draws << ' ' << e.x_min << ' ' << e.x_max << ' ' << e.y_min << ' ' << e.y_max << '\n';
    return out.str();
}

}  // namespace

void gerber_file(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    small_chunk = 1 + (size == 0 ? 0 : data[size / 2] % 64);
    if (read_outcome(text, read_line_by_line) != read_outcome(text, read_in_small_chunks))
        std::abort();  // reading in chunks on threads told or made something else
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
    // Plots of up to as many dots as the band memory holds, of any shape: a
    // larger one is too slow to run on every input.
    const std::int64_t dots = static_cast<std::int64_t>(e.x_max - e.x_min + 1) * (e.y_max - e.y_min + 1);
    if (!device::bands_complete() || dots > device::band_budget)
        return;
    if (raster::run_plot(choices, raster::raster_path::literal))
        std::abort();
    const std::string literal = *s.files.get("picture.dat");
    if (raster::run_plot(choices, raster::raster_path::indexed))
        std::abort();
    if (literal != *s.files.get("picture.dat"))
        std::abort();  // the band index and the literal walk disagree
}

namespace {

// A twentieth of a real conversion's work for dots: an input that reaches
// the limit is refused in milliseconds rather than seconds, so the runs go
// on at the pace of the other inputs; the full limit's bound in time and
// memory is the hostile input test's.
constexpr importer::dot_limit fuzz_dots{importer::limits::dot_work / 20};

}  // namespace

void import_rs274x(const std::uint8_t* data, std::size_t size)
{
    try {
        [[maybe_unused]] const importer::conversion c =
            importer::convert_rs274x({reinterpret_cast<const char*>(data), size}, fuzz_dots);
    } catch (const importer::import_error&) {
        // a refusal with its line is the answer to most inputs
    }
}

namespace {

// What the plotter's Gerber reader always says of the importer's header.
const char* const dialect_header_told =
    "X format is 23\na is 2\nx_fmt_rt is 3\ny_fmt_rt is 3\n Gerber numeric format, X 23    Y 23\n";

// Each line of the aperture list the importer wrote, as the table must
// hold it.
void expect_stored(const std::string& list)
{
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        int d = 0, size1 = 0, size2 = 0, size3 = 0;
        char shape = 0, use = 0;
        if (std::sscanf(line.c_str(), "D%d %c %d %d %d %c", &d, &shape, &size1, &size2, &size3, &use) != 6)
            std::abort();  // the importer wrote a line of another form
        const apertures::aperture_rec* a = apertures::usable_aperture(d);
        if (!a || a->size1 != size1 || a->size2 != size2 || a->size3 != size3)
            std::abort();  // stored as another number than written
    }
}

}  // namespace

void round_trip(const std::uint8_t* data, std::size_t size)
{
    importer::conversion out;
    try {
        out = importer::convert_rs274x({reinterpret_cast<const char*>(data), size}, fuzz_dots);
    } catch (const importer::import_error&) {
        return;
    }
    session s;
    s.heap.set_budget(1u << 30);  // the importer's largest output fits
    if (!s.read_told(out.apertures, apertures::read_aperture_list).empty())
        std::abort();  // the plotter complained of the aperture list
    expect_stored(out.apertures);
    if (s.read_told(out.plot, gerber::read_gerber_file) != dialect_header_told)
        std::abort();  // the plotter complained of the plot file
    const gerber::counters& n = gerber::plot_counters;
    const long draws = static_cast<long>(n.point_draws) + n.vertical_draws + n.horizontal_draws + n.diagonal_draws;
    if (n.flashes != out.counts.flashes || draws != out.counts.draws + out.counts.fill_draws)
        std::abort();  // read back as other features than the summary gives
    long defined = 0;
    for (const apertures::aperture_rec* a : apertures::aperture_table)
        defined += a != nullptr;
    if (defined != out.counts.apertures)
        std::abort();
}

}  // namespace fuzz
