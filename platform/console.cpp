#include "platform/console.h"

#include <charconv>

namespace platform {

void append_int(std::string& out, std::int64_t value, int width)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    if (width > 0 && length < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - length, ' ');
    out.append(digits, length);
}

std::optional<std::string> memory_console::read_line()
{
    if (next_input_ == input_.size())
        return std::nullopt;
    return input_[next_input_++];
}

}  // namespace platform
