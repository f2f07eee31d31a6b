// A piece of a plot file cut at a line end, and its lines turned into
// numbers on another thread than the one that applies them. Reading a line's
// numbers needs nothing of the reader's state; only what they do needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gerber/line_actions.h"

namespace gerber {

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
};

// The chunk's lines into words: at most one more than the chunk's bytes.
void lex(lexed_chunk& chunk);
// The lexed lines applied in order, as reading them would; false when a
// byte 26 ends the file in the chunk.
bool apply(const lexed_chunk& chunk, reader_state& s);

}  // namespace gerber
