// A piece of a plot file cut at a line end, and its lines turned into
// numbers on another thread than the one that applies them. Reading a line's
// numbers needs nothing of the reader's state; only what they do needs it,
// and most of a chunk's lines need only what the chunk's own lines set: the
// lexing thread also works out the flashes and draws those lines make, so
// that the applying thread only adds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gerber/line_actions.h"

namespace gerber {

// A field of the reader's state as the lexing thread follows it: a value
// the chunk's lines set, or the value a field had where the following began.
// One word, so that a copy is one store and one load.
class followed {
public:
    followed() = default;
    followed(std::int16_t set) : bits_(static_cast<std::uint16_t>(set)) {}
    // What field `place` (of cur_x, cur_y, prev_x, prev_y, cur_dcode) held.
    static followed held(unsigned place) { return followed((place + 1) << 16); }
    bool set() const { return bits_ >> 16 == 0; }
    std::int16_t value() const { return static_cast<std::int16_t>(bits_ & 0xffff); }
    unsigned place() const { return (bits_ >> 16) - 1; }  // when not set

private:
    explicit followed(std::uint32_t bits) : bits_(bits) {}
    std::uint32_t bits_ = 0;
};

// What the lexing thread made of the chunk's lines after its head: the
// head, applied by the reader's own code, is every line up to the last one
// that reads a field the chunk's lines have not set, says something on the
// console or is left to the reader's code.
struct made_lines {
    std::size_t followed_from = 0;  // the word where the fields' following began
    std::size_t head_words = 0;     // the words of the head
    std::int32_t lines = 0;         // the lines after it
    std::int16_t x_fmt_rt = 0, y_fmt_rt = 0;  // the scales the numbers were taken at
    followed cur_x, cur_y, prev_x, prev_y, cur_dcode;  // at the chunk's end
    std::vector<usable_feature> features;  // in order
};

// Held by the thread that reads the file until it hands the chunk to be
// lexed, by the lexing thread until it is lexed, then by the reading thread
// again, which applies it; the hand-overs are the lexers' lock.
struct lexed_chunk {
    std::unique_ptr<std::uint8_t[]> bytes;  // room for a chunk; the chunk is the first `length`
    std::size_t length = 0;
    bool last = false;       // the file's last chunk: its last line may have no line end
    bool long_line = false;  // the first bytes of a line longer than a chunk; the rest is still in the file
    // What lex() made of it: a record for each line, in order, of one word
    // saying what the line is followed by its numbers, or by where its bytes
    // are when only the reader's own code can say what it does.
    std::vector<std::int32_t> words;
    bool ends_file = false;  // a byte 26 in it ends the file
    made_lines made;
};

// The chunk's lines into words, at most one more than the chunk's bytes,
// and what they make, its numbers scaled as those digits right of the point
// (of X, then Y) say: the ones in force where the chunk starts, if all goes
// as it mostly does.
void lex(lexed_chunk& chunk, std::int16_t x_fmt_rt, std::int16_t y_fmt_rt);
// The lexed lines applied in order, as reading them would, what they make
// added unless the scales in force differ; false when a byte 26 ends the
// file in the chunk.
bool apply(const lexed_chunk& chunk, reader_state& s);

}  // namespace gerber
