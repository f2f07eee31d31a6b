// Console lines put together from fixed texts, numbers and bytes, as every
// message of the program is.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace platform {

// A number right-aligned in a field.
struct field {
    std::int64_t value;
    int width;
};

// A byte from an input file, shown as it is, or in caret notation when it is
// a control byte (^M for CR, ^J for LF, ^Z for the end of a file, ^? for 127).
struct shown_byte {
    std::uint8_t value;
};

std::string caret_notation(std::uint8_t byte);

inline void put(console& c, std::string_view text) { c.write_text(text); }
inline void put(console& c, const char* text) { c.write_text(text); }
inline void put(console& c, const std::string& text) { c.write_text(text); }
inline void put(console& c, field f) { c.write_int(f.value, f.width); }
inline void put(console& c, shown_byte b) { c.write_text(caret_notation(b.value)); }
template <std::integral T>
void put(console& c, T number)
{
    c.write_int(static_cast<std::int64_t>(number), 0);
}

// Writes the parts, then ends the line.
template <class... Parts>
void line(const Parts&... parts)
{
    console& c = con();
    (put(c, parts), ...);
    c.end_line();
}

}  // namespace platform
