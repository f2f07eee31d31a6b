/*
 * Builds a fault's text: its place in front, quoted file content cut short.
 */
#include "importer/error.h"

#include <cstdio>

#include "platform/transcript.h"

namespace importer {

std::string shown(std::string_view text)
{
    // Counts bytes before caret notation, which can make the result longer.
    constexpr std::size_t most = 60;
    std::string out;
    for (char c : text.substr(0, most))
        out += platform::caret_notation(static_cast<std::uint8_t>(c));
    if (text.size() > most)
        out += "...";
    return out;
}

std::string located(const std::string& path, const import_error& e)
{
    return path + (e.line ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what();
}

std::string shown(double v)
{
    // Ten digits, sign, point and exponent fit, as in -1.234567891e-308.
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

}  // namespace importer
