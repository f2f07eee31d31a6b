#include "apertures/aperture_list.h"

#include <optional>

#include "apertures/aperture_table.h"
#include "platform/transcript.h"

namespace apertures {

using platform::line;
using platform::shown_byte;

namespace {

std::optional<std::uint8_t> shape_of(std::uint8_t letter)
{
    switch (letter) {
    case 'C': case 'c': return shape_round;
    case 'E': case 'e': return shape_e;
    case 'O': case 'o': return shape_oval;
    case 'R': case 'r': case 'S': case 's': return shape_rectangle;
    case 'M': case 'm': return shape_m;
    case 'T': case 't': return shape_thermal;
    default: return std::nullopt;
    }
}

bool is_usage_letter(std::uint8_t letter)
{
    switch (letter) {
    case 'F': case 'f': case 'D': case 'd': case 'B': case 'b': return true;
    default: return false;
    }
}

// The next byte that is not a space; a line end or the end of the file
// stands for a missing item.
std::uint8_t next_non_space(text_reader& file)
{
    std::uint8_t ch;
    do
        ch = file.read_char();
    while (ch == ' ');
    return ch;
}

// One line after its first byte, up to its line end; defines its aperture
// when the line is well formed.
void read_entry(text_reader& file, std::int32_t number, std::uint8_t first)
{
    if (first != 'D' && first != 'd')
        line("Bad D-code char >", shown_byte{first}, "< in first char pos of line ", number, " of aperture list.");

    std::uint8_t ch = first;
    auto d_code = static_cast<std::int16_t>(getnum(file, ch));
    if (d_code < 10 || d_code > 99) {
        line("Bad D-code number ", d_code, " in line ", number, " of Aperture List.");
        return;
    }

    ch = next_non_space(file);
    std::optional<std::uint8_t> shape = shape_of(ch);
    if (!shape) {
        line("Bad aperture type >", shown_byte{ch}, "< in line ", number, " of aperture list.");
        if (ends_line(ch))
            return;
    }
    while (!file.at_line_end() && file.read_char() != ' ') {
    }

    auto size1 = static_cast<std::int16_t>(getnum(file, ch));
    auto size2 = static_cast<std::int16_t>(getnum(file, ch));
    auto size3 = static_cast<std::int16_t>(getnum(file, ch));

    ch = next_non_space(file);
    if (!is_usage_letter(ch)) {
        line("Bad flash/draw code ", shown_byte{ch}, " in line ", number, " of aperture list.");
        return;
    }
    if (shape)
        define_aperture(*shape, d_code, size1, size2, size3);
}

}  // namespace

std::int32_t read_aperture_list(text_reader& file)
{
    std::int32_t number = 1;
    while (!file.at_end()) {
        std::uint8_t first = next_non_space(file);
        if (!ends_line(first))  // a line of spaces defines nothing
            read_entry(file, number, first);
        file.skip_line();
        ++number;
    }
    return number - 1;
}

}  // namespace apertures
