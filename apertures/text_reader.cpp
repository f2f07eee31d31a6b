/*
 * Supplies bytes and whole lines from one buffer, refilled from the file on demand. fill replaces
 * a fully read buffer, while top_up keeps the unread bytes and appends, so either one invalidates
 * a line_view given earlier. An empty read sets exhausted_ for good.
 */
#include "apertures/text_reader.h"

#include <algorithm>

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
    // Forgets the line end, or the next skip_line would stop at once without passing its line.
    last_ = 0;
}

bool text_reader::topped_up_line(line_view& view)
{
    for (std::size_t from = len_;;) {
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
        // A full buffer leaves top_up no room, and its empty read would pass for the end of the
        // file.
        if (pos_ == 0 && len_ == buffer_.size())
            return false;
        // top_up moves the unread bytes to the front; those already searched are skipped.
        from = len_ - pos_;
        top_up();
    }
}

std::size_t text_reader::take_bytes(std::span<std::uint8_t> into, platform::file_error& error)
{
    last_ = 0;
    if (pos_ < len_) {
        const std::size_t n = std::min(len_ - pos_, into.size());
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_), n, into.begin());
        pos_ += n;
        return n;
    }
    // An empty `into` must not reach the read, whose 0 would mark the file as ended.
    if (exhausted_ || into.empty())
        return 0;
    const std::size_t got = file_.read(into, error);
    if (got == 0)
        exhausted_ = true;
    return got;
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
