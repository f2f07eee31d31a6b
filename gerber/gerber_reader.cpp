#include "gerber/gerber_reader.h"

#include <optional>

#include "gerber/plot_lists.h"
#include "platform/transcript.h"

namespace gerber {

using apertures::getnum;
using apertures::line_cursor;
using apertures::text_reader;
using platform::line;
using platform::shown_byte;

namespace {

struct reader_state {
    std::int32_t line = 1;
    std::int16_t x_fmt = 0, y_fmt = 0;
    std::int16_t x_fmt_rt = 0, y_fmt_rt = 0;  // 0: values taken as they stand
    std::int16_t cur_x = 0, cur_y = 0;
    std::int16_t prev_x = 0, prev_y = 0;
    std::int16_t cur_dcode = 0;
};

std::int32_t scaled(std::int32_t value, std::int16_t digits_right)
{
    switch (digits_right) {
    case 2: return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 10u);
    case 4: return value / 10;
    case 5: return value / 100;
    case 6: return value / 1000;
    default: return value;
    }
}

bool is(std::uint8_t ch, char upper) { return ch == upper || ch == upper + ('a' - 'A'); }

template <class Reader>
[[gnu::always_inline]] inline void setup_line(Reader& file, reader_state& s)
{
    while (!file.at_line_end()) {
        std::uint8_t ch = file.read_char();
        if (ch == '*' || ch == '%' || is(ch, 'F') || is(ch, 'S') || is(ch, 'L') || is(ch, 'A'))
            continue;
        bool read_y = is(ch, 'Y');
        if (is(ch, 'X')) {
            s.x_fmt = static_cast<std::int16_t>(getnum(file, ch));
            line("X format is ", s.x_fmt);
            line("a is ", s.x_fmt / 10);
            s.x_fmt_rt = static_cast<std::int16_t>(s.x_fmt - 10 * (s.x_fmt / 10));
            line("x_fmt_rt is ", s.x_fmt_rt);
            read_y = is(ch, 'Y');
        } else if (!read_y) {
            line("Unknown character in Gerber setup line, ", shown_byte{ch});
        }
        if (read_y) {
            s.y_fmt = static_cast<std::int16_t>(getnum(file, ch));
            s.y_fmt_rt = static_cast<std::int16_t>(s.y_fmt - 10 * (s.y_fmt / 10));
            line("y_fmt_rt is ", s.y_fmt_rt);
        }
    }
}

// D01 draws, D02 moves, D03 flashes, D04 to D99 select an aperture.
void act_on_dcode(reader_state& s, std::int16_t n)
{
    if (n == 1) {
        create_draw(s.prev_x, s.prev_y, s.cur_x, s.cur_y, s.cur_dcode);
        s.prev_x = s.cur_x;
        s.prev_y = s.cur_y;
    } else if (n == 2) {
        s.prev_x = s.cur_x;
        s.prev_y = s.cur_y;
    } else if (n == 3) {
        create_flash(s.cur_x, s.cur_y, s.cur_dcode);
    } else if (n >= 4 && n <= 99) {
        s.cur_dcode = n;
    } else if (n > 99) {
        line("Specified aperture number ", n, " too high in line ", s.line, " of Gerber file.");
    }
}

template <class Reader>
[[gnu::always_inline]] inline void dcode_line(Reader& file, reader_state& s)
{
    std::uint8_t ch = 0;
    act_on_dcode(s, static_cast<std::int16_t>(getnum(file, ch)));
}

// A coordinate value, or nothing when its scaled value does not fit in 16 bits.
template <class Reader>
[[gnu::always_inline]] inline std::optional<std::int16_t> coordinate(Reader& file, reader_state& s, std::int16_t digits_right,
                                       std::uint8_t& ch)
{
    std::int32_t v = scaled(getnum(file, ch), digits_right);
    if (v < INT16_MIN || v > INT16_MAX) {
        line("Coordinate out of range in line ", s.line, " of Gerber file.");
        return std::nullopt;
    }
    return static_cast<std::int16_t>(v);
}

// The D-code after the first coordinate of a line: a pen change there is reported.
template <class Reader>
[[gnu::always_inline]] inline void first_dcode(Reader& file, reader_state& s, std::uint8_t& ch)
{
    auto n = static_cast<std::int16_t>(getnum(file, ch));
    if (n >= 4)
        line("unexpected pen change in coordinate line # ", s.line);
    else
        act_on_dcode(s, n);
}

template <class Reader>
[[gnu::always_inline]] inline void x_line(Reader& file, reader_state& s)
{
    std::uint8_t ch = 0;
    const std::int16_t old_x = s.cur_x;
    auto x = coordinate(file, s, s.x_fmt_rt, ch);
    if (!x)
        return;
    s.cur_x = *x;
    bool acted = false;
    if (is(ch, 'D')) {
        first_dcode(file, s, ch);
        acted = true;
    }
    if (!is(ch, 'Y'))
        return;
    auto y = coordinate(file, s, s.y_fmt_rt, ch);
    if (!y) {
        if (!acted)  // the line moves nothing: the point stays where it was
            s.cur_x = old_x;
        return;
    }
    s.cur_y = *y;
    if (is(ch, 'D'))
        act_on_dcode(s, static_cast<std::int16_t>(getnum(file, ch)));
}

template <class Reader>
[[gnu::always_inline]] inline void y_line(Reader& file, reader_state& s)
{
    std::uint8_t ch = 0;
    auto y = coordinate(file, s, s.y_fmt_rt, ch);
    if (!y)
        return;
    s.cur_y = *y;
    if (is(ch, 'D'))
        first_dcode(file, s, ch);
}

// What the line whose first byte is `ch` says; the rest of it from `file`.
template <class Reader>
[[gnu::always_inline]] inline void act_on_line(Reader& file, reader_state& s, std::uint8_t ch)
{
    if (ch == '*' || ch == '%')
        setup_line(file, s);
    else if (is(ch, 'S'))
        line(" Don't know what to do with S");
    else if (is(ch, 'G'))
        line(" Don't know what to do with G");
    else if (is(ch, 'D'))
        dcode_line(file, s);
    else if (is(ch, 'X'))
        x_line(file, s);
    else if (is(ch, 'Y'))
        y_line(file, s);
}

}  // namespace

std::int32_t read_gerber_file(text_reader& file) { return read_gerber_file(file, reader_path::whole_lines); }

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
    line(" Gerber numeric format, X ", s.x_fmt, "    Y ", s.y_fmt);
    return s.line - 1;
}

}  // namespace gerber
