/*
 * Spells control bytes with a caret; bytes from 128 up pass unchanged.
 */
#include "platform/transcript.h"

namespace platform {

std::string caret_notation(std::uint8_t byte)
{
    if (byte == 127)
        return "^?";
    if (byte < 32)
        return {'^', static_cast<char>('@' + byte)};
    return std::string(1, static_cast<char>(byte));
}

}  // namespace platform
