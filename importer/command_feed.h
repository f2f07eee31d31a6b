// The typed commands of a text in order, for the interpreter: parsed as it
// asks for them, or ahead of it by threads of their own, each parsing a
// stretch of the text. Both give the same commands, lines and faults.
#pragma once

#include <memory>
#include <string_view>

#include "importer/parser.h"

namespace importer {

class command_feed {
public:
    // Parsed ahead by `threads` threads when there are any; they start here.
    command_feed(std::string_view text, unsigned threads);
    ~command_feed();  // the threads, if any, stop
    command_feed(const command_feed&) = delete;
    command_feed& operator=(const command_feed&) = delete;

    // The next command, valid until the next call; null after the end of
    // the file or at the end of the text. A fault of the parser's is thrown
    // where its text comes, after every command before it; the feed is not
    // asked again after one.
    const typed_command* next();

private:
    class ahead;
    parser parser_;  // the plain path's
    typed_command current_;
    bool ended_ = false;  // the end of the file given
    std::unique_ptr<ahead> ahead_;
};

}  // namespace importer
