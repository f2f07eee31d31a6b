/*
 * Formats integers as decimal text and breaks runs of lines into single console calls. put_int
 * does the digit work; append_int calls it with width 0 and pads the string itself, so a wide
 * field never has to fit its stack buffer. The default write_lines goes through write_text and
 * end_line.
 */
#include "platform/console.h"

#include <array>
#include <cstring>

namespace platform {

namespace {

// "00" to "99": two digits a division.
constexpr auto digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

}  // namespace

// Two digits a step, backwards into a small buffer, with no call: the
// listing puts out five numbers a line.
char* put_int(char* out, std::int64_t value, int width)
{
    const bool negative = value < 0;
    // Negating as unsigned keeps the lowest value defined: its 19 digits and the sign fill
    // max_int_text exactly.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[max_int_text];
    char* first = digits + max_int_text;
    // 12345 stores 45, then 23, and leaves 1 for the single-digit branch; 0 skips the loop and
    // still gets its digit.
    for (; magnitude >= 100; magnitude /= 100) {
        first -= 2;
        std::memcpy(first, &digit_pairs[2 * (magnitude % 100)], 2);
    }
    if (magnitude >= 10) {
        first -= 2;
        std::memcpy(first, &digit_pairs[2 * magnitude], 2);
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    const auto length = static_cast<int>(digits + max_int_text - first);
    // The sign takes room in the field: -42 in width 5 gets 5 - 2 - 1 = 2 blanks.
    for (int blanks = width - length - int{negative}; blanks > 0; --blanks)
        *out++ = ' ';
    if (negative)
        *out++ = '-';
    std::memcpy(out, first, static_cast<std::size_t>(length));
    return out + length;
}

void append_int(std::string& out, std::int64_t value, int width)
{
    char text[max_int_text];
    const auto length = static_cast<std::size_t>(put_int(text, value, 0) - text);
    if (width > 0 && length < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - length, ' ');
    out.append(text, length);
}

void console::write_lines(std::string_view lines)
{
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        write_text(lines.substr(0, end));
        // Text after the last LF is written without ending its line.
        if (end == std::string_view::npos)
            return;
        end_line();
        lines.remove_prefix(end + 1);
    }
}

std::optional<std::string> memory_console::read_line()
{
    // Reading moves only the index, so input added after the end was reported is still delivered.
    if (next_input_ == input_.size())
        return std::nullopt;
    return input_[next_input_++];
}

}  // namespace platform
