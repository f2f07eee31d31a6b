#include "platform/console.h"


namespace platform {

// Digit by digit, with no call: the listing puts out five numbers a line.
char* put_int(char* out, std::int64_t value, int width)
{
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int digits = 1;
    for (std::uint64_t rest = magnitude / 10; rest != 0; rest /= 10)
        ++digits;
    for (int blanks = width - digits - int{negative}; blanks > 0; --blanks)
        *out++ = ' ';
    if (negative)
        *out++ = '-';
    char* const end = out + digits;
    for (char* at = end; at != out; magnitude /= 10)
        *--at = static_cast<char>('0' + magnitude % 10);
    return end;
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
        if (end == std::string_view::npos)
            return;
        end_line();
        lines.remove_prefix(end + 1);
    }
}

std::optional<std::string> memory_console::read_line()
{
    if (next_input_ == input_.size())
        return std::nullopt;
    return input_[next_input_++];
}

}  // namespace platform
