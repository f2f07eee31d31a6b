/*
 * Times the Gerber reader and the plot listing inside this process and prints each rate against a
 * fixed target. A generated board is written to disk, its aperture list read once, and its plot
 * file parsed repeatedly with console text kept in memory. The lists left by the last parse are
 * then listed, once into memory to count the bytes and then repeatedly to a muted standard output
 * under the clock. Plot lists and apertures are shared state, so the order of resets, parses and
 * listings matters.
 */
#include "bench/in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "apertures/aperture_list.h"
#include "bench/boards.h"
#include "bench/process.h"
#include "gerber/gerber_reader.h"
#include "gerber/plot_lists.h"
#include "platform/services.h"
#include "platform/stdio_console.h"
#include "shell/commands.h"
#include "shell/plot_listing.h"

namespace bench {

namespace {

template <class F>
double seconds_of(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A failed open and a failed read end in the same test, and either stops the benchmark, so no rate
// is printed from a partial read.
void read_or_end(const std::string& path, std::int32_t (*read)(apertures::text_reader&))
{
    std::int32_t count = 0;
    platform::file_error error;
    std::unique_ptr<platform::input_file> file = platform::files().open_read(path, error);
    if (file)
        error = shell::read_text(*file, read, count);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.text.c_str());
        std::exit(1);
    }
}

// The standard output turned to /dev/null for its lifetime: the listing's
// own work is timed, not the disk's.
class quiet_stdout {
public:
    quiet_stdout() : saved_(::dup(STDOUT_FILENO))
    {
        // Text already buffered must reach the real output first; after the dup2 it would go to
        // /dev/null.
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~quiet_stdout()
    {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    quiet_stdout(const quiet_stdout&) = delete;
    quiet_stdout& operator=(const quiet_stdout&) = delete;

private:
    int saved_;
};

void verdict(const char* what, double rate, double target)
{
    std::printf("%-44s %8.1f MB/s   target %5.0f MB/s  %s\n", what, rate, target, rate >= target ? "met" : "NOT met");
}

}  // namespace

void report_reader_and_listing(const std::string& folder, int runs)
{
    std::filesystem::create_directories(folder);
    const board_plan plan{"reader_50M", 10000, 8000, 900000, 900000, 5};
    const board_files files = write_board(plan, folder);

    platform::memory_console quiet;
    platform::simulated_card card;
    const platform::services set{&quiet, &card, &platform::system_heap(), &platform::disk_files(),
                                 &platform::absent_vds()};
    platform::scoped_services installed(set);
    read_or_end(files.apertures, apertures::read_aperture_list);

    std::vector<double> parse;
    for (int i = 0; i < runs; ++i) {
        // Cleared at the start of a round and not at its end, so that the last parse stays loaded
        // for the listing below.
        gerber::reset_plot_lists();
        parse.push_back(seconds_of([&] { read_or_end(files.plot, gerber::read_gerber_file); }));
        quiet.clear();
    }

    quiet.clear();
    shell::list_plot_lists();
    const auto listing_bytes = static_cast<double>(quiet.text().size());
    quiet.clear();
    std::vector<double> listing;
    for (int i = 0; i < runs; ++i) {
        // Declared first and so destroyed last: the console is gone before the real output comes
        // back.
        quiet_stdout to_null;
        platform::stdio_console console;
        platform::services listed = set;
        listed.con = &console;
        platform::scoped_services listing_to(listed);
        // The flush is inside the clock, so text the console still holds is paid for as part of
        // the listing.
        listing.push_back(seconds_of([&] {
            shell::list_plot_lists();
            console.flush();
        }));
    }
    gerber::reset_plot_lists();
    apertures::reset_aperture_table();

    std::printf("\nin the process, medians of %d runs, on a %.1f MB plot file of %d features:\n", runs,
                static_cast<double>(files.plot_bytes) / 1e6, plan.flashes + plan.draws);
    // Rates count 1e6 bytes to the MB: 50 MB parsed in a median of 0.125 s is 400 MB/s, which just
    // meets the target.
    verdict("the reader, of plot file", static_cast<double>(files.plot_bytes) / 1e6 / median(parse), 400);
    verdict("the listing, of transcript text", listing_bytes / 1e6 / median(listing), 200);
}

}  // namespace bench
