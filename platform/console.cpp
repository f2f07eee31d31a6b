#include "platform/console.h"

#include <algorithm>
#include <charconv>

namespace platform {

char* put_int(char* out, std::int64_t value, int width)
{
    char digits[max_int_text];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<int>(end - digits);
    for (int blanks = width - length; blanks > 0; --blanks)
        *out++ = ' ';
    return std::copy(digits, end, out);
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
