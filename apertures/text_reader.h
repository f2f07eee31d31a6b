// The text-reading rules shared by the aperture list and Gerber readers, and
// the number reader getnum.
//
// A file ends at its physical end or at a byte 26 (Ctrl-Z). A line ends with
// CR LF, a lone CR or a lone LF. Bytes of 32 or less are blanks to getnum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files.h"

namespace apertures {

constexpr std::uint8_t end_of_file_byte = 26;

inline bool is_line_end(std::uint8_t ch) { return ch == '\r' || ch == '\n'; }
inline bool is_digit(std::uint8_t ch) { return ch >= '0' && ch <= '9'; }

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
        std::uint8_t next = peek();
        return is_line_end(next) || next == end_of_file_byte;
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

    // A read error of the file system; the file then reads as ended.
    const platform::file_error& error() const { return error_; }

private:
    bool fill();

    platform::input_file& file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool exhausted_ = false;
    std::uint8_t last_ = 0;
    platform::file_error error_;
};

// Skips blanks up to the end of the line, then reads one decimal number with
// an optional sign directly before its first digit. ch is left holding the
// last byte read: the one after the number, which is consumed unless it ends
// the line. 0 when the line ends before a number starts.
std::int32_t getnum(text_reader& file, std::uint8_t& ch);

}  // namespace apertures
