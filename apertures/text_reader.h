// The text-reading rules shared by the aperture list and Gerber readers, and
// the number reader getnum.
//
// A file ends at its physical end or at a byte 26 (Ctrl-Z). A line ends with
// CR LF, a lone CR or a lone LF. Bytes of 32 or less are blanks to getnum.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/transcript.h"

namespace apertures {

constexpr std::uint8_t end_of_file_byte = 26;

inline bool is_line_end(std::uint8_t ch) { return ch == '\r' || ch == '\n'; }
// A line end, or the byte that ends the file.
inline bool ends_line(std::uint8_t ch) { return is_line_end(ch) || ch == end_of_file_byte; }
inline bool is_digit(std::uint8_t ch) { return ch >= '0' && ch <= '9'; }

// The first CR, LF or 26 from `at`, or `end`. Eight bytes at a time: the
// lowest byte below 27 of a word is found from the word's mask; nearly
// every byte of a text is far above.
inline const std::uint8_t* find_line_end(const std::uint8_t* at, const std::uint8_t* end)
{
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - at >= 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, at, sizeof eight);
            const std::uint64_t low = (eight - (end_of_file_byte + 1) * ones) & ~eight & highs;
            if (low == 0) {
                at += 8;
                continue;
            }
            at += std::countr_zero(low) / 8;  // the first byte below 27
            if (ends_line(*at))
                return at;
            ++at;
        }
    }
    while (at != end && !ends_line(*at))
        ++at;
    return at;
}

class text_reader {
public:
    explicit text_reader(platform::input_file& file);

    // The next byte, moving past it; 26 at the end of the file, not moving.
    std::uint8_t read_char()
    {
        last_ = peek();
        if (last_ != end_of_file_byte)
            ++pos_;
        return last_;
    }
    bool at_end() { return peek() == end_of_file_byte; }
    // At the end of the file, or the next byte ends the line.
    bool at_line_end()
    {
        return ends_line(peek());
    }
    // The next byte without moving past it; 26 at the end of the file.
    std::uint8_t peek()
    {
        if (pos_ == len_ && !fill())
            return end_of_file_byte;
        return buffer_[pos_];
    }
    // Moves past the end of the current line. When read_char has just
    // returned that line end, only its LF (after a CR) is left to pass.
    void skip_line();

    // The rest of the current line, from the next byte to the byte that
    // ends it: a line end, a 26, or the end of the file (end_byte 26 too).
    struct line_view {
        const std::uint8_t* first;
        const std::uint8_t* end;
        std::uint8_t end_byte;
    };
    // The rest of the current line whole in the buffer, which is topped up
    // when it ends inside the line; false when the line is longer than the
    // buffer holds.
    bool whole_line(line_view& view)
    {
        const std::uint8_t* const data = buffer_.data();
        const std::uint8_t* const at = find_line_end(data + pos_, data + len_);
        if (at == data + len_)
            return topped_up_line(view);
        view = {data + pos_, at, *at};
        return true;
    }
    // Moves past a line whole_line gave, and past its line end.
    void pass_line(const line_view& view)
    {
        pos_ = static_cast<std::size_t>(view.end - buffer_.data());
        last_ = 0;
        if (is_line_end(view.end_byte)) {
            ++pos_;
            if (view.end_byte == '\r' && peek() == '\n')
                ++pos_;
        }
    }

    // A read error of the file system; the file then reads as ended.
    const platform::file_error& error() const { return error_; }

    // For a reader that keeps a buffer of its own: the next bytes into the
    // front of `into`, first those held here, then the file's; 0 at the end
    // of the file. A read error goes to `error`, not to error(), so that the
    // caller can tell it once it has read what came before it (set_error).
    std::size_t take_bytes(std::span<std::uint8_t> into, platform::file_error& error);
    void set_error(platform::file_error error) { error_ = std::move(error); }

private:
    bool fill();
    // The unread bytes moved to the front, and more read after them.
    void top_up();
    // whole_line once the buffer ends inside the line.
    bool topped_up_line(line_view& view);

    platform::input_file& file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool exhausted_ = false;
    std::uint8_t last_ = 0;
    platform::file_error error_;
};

// A line whole_line gave, read as text_reader reads it, through a pointer.
// Nothing here reads past the line's end: at it, read_char returns the end
// byte without moving.
class line_cursor {
public:
    explicit line_cursor(const text_reader::line_view& view) : at_(view.first), end_(view.end), end_byte_(view.end_byte) {}
    std::uint8_t read_char() { return at_ == end_ ? end_byte_ : *at_++; }
    bool at_line_end() const { return at_ == end_; }
    std::uint8_t peek() const { return at_ == end_ ? end_byte_ : *at_; }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    std::uint8_t end_byte_;
};

// Skips blanks up to the end of the line, then reads one decimal number with
// an optional sign directly before its first digit. ch is left holding the
// last byte read: the one after the number, which is consumed unless it ends
// the line. 0 when the line ends before a number starts. A number that starts
// with no digit is told to `complain`, with the byte, and read on. Reader is
// a text_reader or a line_cursor; always inlined, so that a cursor's place
// stays in a register rather than going through memory at every byte.
template <class Reader, class Complaint>
[[gnu::always_inline]] inline std::int32_t read_number(Reader& file, std::uint8_t& ch, Complaint&& complain)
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
        complain(ch);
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

// read_number, a number that starts with no digit said on the console.
template <class Reader>
[[gnu::always_inline]] inline std::int32_t getnum(Reader& file, std::uint8_t& ch)
{
    return read_number(file, ch, [](std::uint8_t odd) {
        platform::line("error in getnum, char =\"", platform::shown_byte{odd}, "\"");
    });
}

}  // namespace apertures
