// What each line of a plot file does to the reader's state and the lists.
// The numbers of D-code and coordinate lines come from a source: the line's
// bytes as getnum reads them, or numbers another thread read from them
// earlier; both give the same transcript, records and state. What a line
// makes and says goes through an effects object: to_lists makes the records
// and says it on the console; another thread may instead keep what the lines
// would make, on a state of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "apertures/text_reader.h"
#include "gerber/plot_lists.h"
#include "platform/transcript.h"

namespace gerber {

struct reader_state {
    std::int32_t line = 1;
    std::int16_t x_fmt = 0, y_fmt = 0;
    std::int16_t x_fmt_rt = 0, y_fmt_rt = 0;  // 0: values taken as they stand
    std::int16_t cur_x = 0, cur_y = 0;
    std::int16_t prev_x = 0, prev_y = 0;
    std::int16_t cur_dcode = 0;
};

// The lines' records into the plot lists, their words on the console.
struct to_lists {
    static void flash(std::int16_t x, std::int16_t y, std::int16_t d_code) { create_flash(x, y, d_code); }
    static void draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t d_code)
    {
        create_draw(x1, y1, x2, y2, d_code);
    }
    template <class... Parts>
    static void say(const Parts&... parts)
    {
        platform::line(parts...);
    }
};

inline bool is(std::uint8_t ch, char upper) { return ch == upper || ch == upper + ('a' - 'A'); }

// The numbers of a line, read by getnum as they come. A source's next()
// gives a number and leaves in ch what followed it.
template <class Reader>
struct numbers_of_line {
    Reader& file;
    [[gnu::always_inline]] std::int32_t next(std::uint8_t& ch) { return apertures::getnum(file, ch); }
};

namespace line_actions {

// The digits right of the point that scale a number: those `scaled` divides
// or multiplies for; 0 for any other count, taken as it stands.
inline std::int16_t scaling_of(std::int16_t digits_right)
{
    return digits_right == 2 || (digits_right >= 4 && digits_right <= 6) ? digits_right : 0;
}

inline std::int32_t scaled(std::int32_t value, std::int16_t digits_right)
{
    switch (scaling_of(digits_right)) {
    case 2: return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 10u);
    case 4: return value / 10;
    case 5: return value / 100;
    case 6: return value / 1000;
    default: return value;
    }
}

template <class Reader>
[[gnu::always_inline]] inline void setup_line(Reader& file, reader_state& s)
{
    using apertures::getnum;
    using platform::line;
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
            line("Unknown character in Gerber setup line, ", platform::shown_byte{ch});
        }
        if (read_y) {
            s.y_fmt = static_cast<std::int16_t>(getnum(file, ch));
            s.y_fmt_rt = static_cast<std::int16_t>(s.y_fmt - 10 * (s.y_fmt / 10));
            line("y_fmt_rt is ", s.y_fmt_rt);
        }
    }
}

// D01 draws, D02 moves, D03 flashes, D04 to D99 select an aperture.
template <class State, class Effects>
[[gnu::always_inline]] inline void act_on_dcode(State& s, std::int16_t n, Effects& fx)
{
    if (n == 1) {
        fx.draw(s.prev_x, s.prev_y, s.cur_x, s.cur_y, s.cur_dcode);
        s.prev_x = s.cur_x;
        s.prev_y = s.cur_y;
    } else if (n == 2) {
        s.prev_x = s.cur_x;
        s.prev_y = s.cur_y;
    } else if (n == 3) {
        fx.flash(s.cur_x, s.cur_y, s.cur_dcode);
    } else if (n >= 4 && n <= 99) {
        s.cur_dcode = n;
    } else if (n > 99) {
        fx.say("Specified aperture number ", n, " too high in line ", s.line, " of Gerber file.");
    }
}

// A coordinate value, or nothing when its scaled value does not fit in 16 bits.
template <class Numbers, class State, class Effects>
[[gnu::always_inline]] inline std::optional<std::int16_t> coordinate(Numbers& in, State& s, std::int16_t digits_right,
                                                                     std::uint8_t& ch, Effects& fx)
{
    std::int32_t v = scaled(in.next(ch), digits_right);
    if (v < INT16_MIN || v > INT16_MAX) {
        fx.say("Coordinate out of range in line ", s.line, " of Gerber file.");
        return std::nullopt;
    }
    return static_cast<std::int16_t>(v);
}

// The D-code after the first coordinate of a line: a pen change there is reported.
template <class Numbers, class State, class Effects>
[[gnu::always_inline]] inline void first_dcode(Numbers& in, State& s, std::uint8_t& ch, Effects& fx)
{
    auto n = static_cast<std::int16_t>(in.next(ch));
    if (n >= 4)
        fx.say("unexpected pen change in coordinate line # ", s.line);
    else
        act_on_dcode(s, n, fx);
}

}  // namespace line_actions

// The line after its D.
template <class Numbers, class State, class Effects>
[[gnu::always_inline]] inline void dcode_line(Numbers& in, State& s, Effects& fx)
{
    std::uint8_t ch = 0;
    line_actions::act_on_dcode(s, static_cast<std::int16_t>(in.next(ch)), fx);
}

// The line after its X.
template <class Numbers, class State, class Effects>
[[gnu::always_inline]] inline void x_line(Numbers& in, State& s, Effects& fx)
{
    using namespace line_actions;
    std::uint8_t ch = 0;
    const auto old_x = s.cur_x;
    auto x = coordinate(in, s, s.x_fmt_rt, ch, fx);
    if (!x)
        return;
    s.cur_x = *x;
    bool acted = false;
    if (is(ch, 'D')) {
        first_dcode(in, s, ch, fx);
        acted = true;
    }
    if (!is(ch, 'Y'))
        return;
    auto y = coordinate(in, s, s.y_fmt_rt, ch, fx);
    if (!y) {
        if (!acted)  // the line moves nothing: the point stays where it was
            s.cur_x = old_x;
        return;
    }
    s.cur_y = *y;
    if (is(ch, 'D'))
        act_on_dcode(s, static_cast<std::int16_t>(in.next(ch)), fx);
}

// The line after its Y.
template <class Numbers, class State, class Effects>
[[gnu::always_inline]] inline void y_line(Numbers& in, State& s, Effects& fx)
{
    using namespace line_actions;
    std::uint8_t ch = 0;
    auto y = coordinate(in, s, s.y_fmt_rt, ch, fx);
    if (!y)
        return;
    s.cur_y = *y;
    if (is(ch, 'D'))
        first_dcode(in, s, ch, fx);
}

// What the line whose first byte is `ch` says; the rest of it from `file`.
template <class Reader>
[[gnu::always_inline]] inline void act_on_line(Reader& file, reader_state& s, std::uint8_t ch)
{
    numbers_of_line<Reader> in{file};
    to_lists fx;
    if (ch == '*' || ch == '%')
        line_actions::setup_line(file, s);
    else if (is(ch, 'S'))
        platform::line(" Don't know what to do with S");
    else if (is(ch, 'G'))
        platform::line(" Don't know what to do with G");
    else if (is(ch, 'D'))
        dcode_line(in, s, fx);
    else if (is(ch, 'X'))
        x_line(in, s, fx);
    else if (is(ch, 'Y'))
        y_line(in, s, fx);
}

}  // namespace gerber
