// kavrolex-import: an RS-274X file made into an aperture list and a plot
// file in the dialect Kavrolex reads.
#include <array>
#include <iostream>
#include <string>

#include "app/import_job.h"
#include "app/options.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/stop_signal.h"

namespace {

const std::array<app::option, 1> import_options{{
    {"output", 'o', "BASE", "write BASE.apl and BASE.top (by default BASE is\nFILE without its extension)"},
}};

const app::program_info import_program{
    "kavrolex-import",
    "[-o BASE] FILE",
    "Turns an RS-274X file into an aperture list and a plot file of the\n"
    "classic dialect that kavrolex and kavrolex-gui read.\n",
    import_options,
    "Outputs: BASE.apl and BASE.top (beside FILE unless -o names another BASE),\n"
    "written in full, then put in place together or not at all; an output that\n"
    "would be FILE itself is refused. On stderr, what was converted,\n"
    "approximated or left out.\n"
    "Exit status: 0 done; 1 a fault in FILE (with its line), a file error or\n"
    "a refusal; 2 usage error; 128 + the signal for SIGINT or SIGTERM.\n",
    1,
};

}  // namespace

int main(int argc, char** argv)
{
    app::command_line line = app::read_command_line(import_program, argc, argv, std::cout, std::cerr);
    if (line.exit_status)
        return *line.exit_status;
    std::string base, input;
    for (const app::given& arg : line.args)
        (arg.opt ? base : input) = arg.value;
    if (input.empty())
        return app::usage_error(import_program, "no input file", std::cerr);
    if (base.empty()) {
        const auto slash = input.find_last_of('/');
        const auto dot = input.find_last_of('.');
        base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? input.substr(0, dot) : input;
    }

    platform::install_stop_handlers();
    // A board's text, its features and its plot file take a few megabytes,
    // built once, whose first writes cost as much as the work. For a larger
    // text the work outweighs them, and the heap kept whole would hold more.
    return app::import_pair(input, base, platform::disk_files(), std::cerr, [](std::size_t expected) {
        if (expected <= (2u << 20))
            platform::grow_heap_in_large_pages(64u << 20);
    });
}
