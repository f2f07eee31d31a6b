#include "apertures/text_reader.h"

#include "platform/transcript.h"

namespace apertures {

namespace {
constexpr std::size_t block_size = 1 << 16;
}

text_reader::text_reader(platform::input_file& file) : file_(file), buffer_(block_size) {}

bool text_reader::fill()
{
    if (exhausted_)
        return false;
    len_ = file_.read(buffer_, error_);
    pos_ = 0;
    if (len_ == 0)
        exhausted_ = true;
    return len_ != 0;
}

void text_reader::skip_line()
{
    std::uint8_t ch = last_;
    while (!is_line_end(ch)) {
        if (at_end())
            return;
        ch = read_char();
    }
    if (ch == '\r' && peek() == '\n')
        ++pos_;
    last_ = 0;
}

std::int32_t getnum(text_reader& file, std::uint8_t& ch)
{
    for (;;) {
        if (file.at_line_end()) {
            ch = file.peek();
            return 0;
        }
        ch = file.read_char();
        if (ch > 32)
            break;
    }
    bool negative = false;
    if ((ch == '-' || ch == '+') && is_digit(file.peek())) {
        negative = ch == '-';
        ch = file.read_char();
    }
    if (!is_digit(ch))
        platform::line("error in getnum, char =\"", platform::shown_byte{ch}, "\"");
    std::uint32_t value = 0;  // wraps at 32 bits
    for (;;) {
        value = value * 10 + static_cast<std::uint32_t>(ch - 48);
        if (file.at_line_end())
            break;
        ch = file.read_char();
        if (!is_digit(ch))
            break;
    }
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

}  // namespace apertures
