// Statements made into typed commands. Numbers are read with checked
// conversions; a malformed or out-of-range value is a fault on its line.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "importer/commands.h"
#include "importer/lexer.h"

namespace importer {

class parser {
public:
    explicit parser(std::string_view text) : lexer_(text) {}
    // The next command; false at the end of the text.
    bool next(typed_command& out);

private:
    void data_block(const block& b);
    void extended(const statement& s);
    void parameter(const block& b);
    bool image_or_load_parameter(const std::string& code, const block& b);
    void push(command::any what, int line) { pending_.push_back({std::move(what), line}); }

    lexer lexer_;
    statement statement_;
    command::format format_;
    std::deque<typed_command> pending_;
};

// Checked conversions of the text of one number; they throw import_error
// naming `line` for text that is not a number or a value out of range.
double read_real(std::string_view text, int line);
int read_int(std::string_view text, int line);

}  // namespace importer
