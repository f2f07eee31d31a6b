#include "platform/console.h"

#include <charconv>

namespace platform {

std::string format_int(std::int64_t value, int width)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string_view number(digits, static_cast<std::size_t>(end - digits));
    std::string out;
    if (width > 0 && number.size() < static_cast<std::size_t>(width))
        out.assign(static_cast<std::size_t>(width) - number.size(), ' ');
    out += number;
    return out;
}

std::optional<std::string> memory_console::read_line()
{
    if (next_input_ == input_.size())
        return std::nullopt;
    return input_[next_input_++];
}

}  // namespace platform
