// kavrolex-import: an RS-274X file made into an aperture list and a plot
// file in the dialect Kavrolex reads.
#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "importer/rs274x.h"
#include "importer/summary_lines.h"
#include "platform/files.h"
#include "platform/output_set.h"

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
    "Outputs: BASE.apl and BASE.top, each written to a temporary and renamed\n"
    "when complete; on stderr, what was converted, approximated or left out.\n"
    "Exit status: 0 done; 1 a fault in FILE (with its line) or a file error;\n"
    "2 usage error.\n",
    1,
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "kavrolex-import: %s\n", message.c_str());
    return 1;
}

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

    std::string text;
    platform::file_error error = platform::read_whole_file(platform::disk_files(), input, text, importer::limits::input);
    if (error)
        return fail(platform::describe(error));

    importer::conversion out;
    try {
        out = importer::convert_rs274x(text);
    } catch (const importer::import_error& e) {
        return fail(importer::located(input, e));
    }

    // Both files to temporaries first: nothing is half-written.
    auto list = platform::disk_files().create(base + ".apl", error);
    if (!list)
        return fail(platform::describe(error));
    auto plot = platform::disk_files().create(base + ".top", error);
    if (!plot)
        return fail(platform::describe(error));
    if (platform::file_error e = list->write(out.apertures))
        return fail(platform::describe(e));
    if (platform::file_error e = plot->write(out.plot))
        return fail(platform::describe(e));
    platform::output_file* both[] = {list.get(), plot.get()};
    if (platform::file_error e = platform::commit_together(both))
        return fail(platform::describe(e));

    std::fprintf(stderr, "kavrolex-import: %s -> %s.apl, %s.top\n", input.c_str(), base.c_str(), base.c_str());
    for (const std::string& summary : importer::summary_lines(out.counts))
        std::fprintf(stderr, "  %s\n", summary.c_str());
    return 0;
}
