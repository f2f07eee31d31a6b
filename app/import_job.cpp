#include "app/import_job.h"

#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <string_view>

#include "importer/error.h"
#include "importer/rs274x.h"
#include "importer/summary_lines.h"
#include "platform/output_set.h"
#include "platform/processors.h"
#include "platform/stop_signal.h"

namespace app {

namespace {

// A large board's plot file runs to tens of megabytes: a stop is looked for
// between blocks of it.
constexpr std::size_t block_size = 1 << 20;

platform::file_error write_in_blocks(platform::output_file& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        platform::check_stop();
        const std::string_view block = bytes.substr(0, block_size);
        if (platform::file_error error = file.write(block))
            return error;
        bytes.remove_prefix(block.size());
    }
    return {};
}

}  // namespace

int import_pair(const std::string& input, const std::string& base, platform::file_system& files, std::ostream& err,
                void (*before_reading)(std::size_t expected))
{
    auto fail = [&err](const std::string& message) {
        err << "kavrolex-import: " << message << '\n';
        return 1;
    };
    const std::string list_path = base + ".apl", plot_path = base + ".top";
    for (const std::string& output : {list_path, plot_path})
        if (files.same_file(input, output))
            return fail(output + ": the output would replace the input " + input + "; nothing written");

    try {
        // Opened once: a pipe opened twice may lose its writer in between.
        platform::file_error unread;
        const std::unique_ptr<platform::input_file> file = files.open_read(input, unread);
        if (!file)
            return fail(platform::describe(unread));
        if (before_reading)
            before_reading(file->size_hint());
        std::string text;
        if (platform::file_error error = platform::read_whole_file(*file, text, importer::limits::input))
            return fail(platform::describe(error));
        importer::conversion out;
        try {
            out = importer::convert_rs274x(text, {}, platform::usable_processors());
        } catch (const importer::import_error& e) {
            return fail(importer::located(input, e));
        }
        platform::check_stop();

        // Both written in full first, then placed together.
        platform::file_error error;
        std::unique_ptr<platform::output_file> list = files.create(list_path, error);
        if (!list)
            return fail(platform::describe(error));
        std::unique_ptr<platform::output_file> plot = files.create(plot_path, error);
        if (!plot)
            return fail(platform::describe(error));
        // Room for each asked for at once: the file system's finding blocks
        // write by write took a fifth of the writing.
        list->expect(out.apertures.size());
        plot->expect(out.plot.size());
        if (platform::file_error e = write_in_blocks(*list, out.apertures))
            return fail(platform::describe(e));
        if (platform::file_error e = write_in_blocks(*plot, out.plot))
            return fail(platform::describe(e));
        platform::check_stop();
        platform::output_file* both[] = {list.get(), plot.get()};
        if (platform::file_error e = platform::commit_together(both))
            return fail(platform::describe(e));

        err << "kavrolex-import: " << input << " -> " << list_path << ", " << plot_path << '\n';
        for (const std::string& line : importer::summary_lines(out.counts))
            err << "  " << line << '\n';
        return 0;
    } catch (const platform::stop_request& stop) {
        return 128 + stop.signal;  // the outputs' temporaries went as the stop unwound
    } catch (const std::bad_alloc&) {  // the temporaries went as it unwound, as for a stop
        return fail(input + ": not enough memory to convert it");
    }
}

}  // namespace app
