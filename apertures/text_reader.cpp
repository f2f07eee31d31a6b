#include "apertures/text_reader.h"

#include <algorithm>
#include <cstring>

namespace apertures {

namespace {

constexpr std::size_t block_size = 1 << 16;

bool ends_line(std::uint8_t ch) { return is_line_end(ch) || ch == end_of_file_byte; }

// The first CR, LF or 26 from `at`, or `end`. Eight bytes at a time while
// none of them is below 27: nearly every byte of a text is far above.
const std::uint8_t* find_line_end(const std::uint8_t* at, const std::uint8_t* end)
{
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    for (;;) {
        while (end - at >= 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, at, sizeof eight);
            if (((eight - (end_of_file_byte + 1) * ones) & ~eight & highs) != 0)
                break;  // some byte below 27
            at += 8;
        }
        for (const std::uint8_t* stop = at + std::min<std::ptrdiff_t>(8, end - at); at != stop; ++at)
            if (ends_line(*at))
                return at;
        if (at == end)
            return end;
    }
}

}  // namespace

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

bool text_reader::whole_line(line_view& view)
{
    for (std::size_t from = pos_;;) {
        const std::uint8_t* const data = buffer_.data();
        const std::uint8_t* const filled = data + len_;
        const std::uint8_t* const at = find_line_end(data + from, filled);
        if (at != filled) {
            view = {data + pos_, at, *at};
            return true;
        }
        if (exhausted_) {
            view = {data + pos_, filled, end_of_file_byte};
            return true;
        }
        if (pos_ == 0 && len_ == buffer_.size())
            return false;
        from = len_ - pos_;
        top_up();
    }
}

void text_reader::pass_line(const line_view& view)
{
    pos_ = static_cast<std::size_t>(view.end - buffer_.data());
    last_ = 0;
    if (is_line_end(view.end_byte)) {
        ++pos_;
        if (view.end_byte == '\r' && peek() == '\n')
            ++pos_;
    }
}

void text_reader::top_up()
{
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_), buffer_.begin() + static_cast<std::ptrdiff_t>(len_),
              buffer_.begin());
    len_ -= pos_;
    pos_ = 0;
    const std::size_t got = file_.read(std::span(buffer_).subspan(len_), error_);
    if (got == 0)
        exhausted_ = true;
    len_ += got;
}

}  // namespace apertures
