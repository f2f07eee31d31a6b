#include "gerber/gerber_reader.h"

#include <algorithm>

#include "gerber/chunked_reader.h"
#include "gerber/line_actions.h"
#include "platform/processors.h"
#include "platform/transcript.h"

namespace gerber {

using apertures::line_cursor;
using apertures::text_reader;

unsigned reader_threads = 0;

namespace {

// Large enough that handing a chunk over costs little beside lexing it,
// small enough that the first is soon lexed and that the ring, with the
// numbers and records made of it, stays in the caches: 64 KiB took a sixth
// longer on the stress board.
constexpr std::size_t chunk_bytes = 1 << 14;

std::int32_t lines_read(const reader_state& s)
{
    platform::line(" Gerber numeric format, X ", s.x_fmt, "    Y ", s.y_fmt);
    return s.line - 1;
}

}  // namespace

std::int32_t read_gerber_file(text_reader& file)
{
    const unsigned threads = reader_threads ? reader_threads : std::min(platform::usable_processors(), 5u);
    if (threads == 1)
        return read_gerber_file(file, reader_path::whole_lines);
    return read_gerber_in_chunks(file, threads, chunk_bytes);
}

std::int32_t read_gerber_in_chunks(text_reader& file, unsigned threads, std::size_t chunk_size)
{
    reader_state s;
    read_in_chunks(file, s, threads, chunk_size);
    return lines_read(s);
}

// A line that lies whole in the reader's buffer is read through a pointer;
// only one longer than the buffer is read byte by byte from the reader.
std::int32_t read_gerber_file(text_reader& file, reader_path path)
{
    reader_state s;
    text_reader::line_view view{};
    while (!file.at_end()) {
        if (path == reader_path::whole_lines && file.whole_line(view)) {
            line_cursor rest(view);
            if (!rest.at_line_end())
                act_on_line(rest, s, rest.read_char());
            file.pass_line(view);
        } else {
            act_on_line(file, s, file.read_char());
            file.skip_line();
        }
        ++s.line;
    }
    return lines_read(s);
}

}  // namespace gerber
