// Statements made into typed commands. Numbers are read with checked
// conversions; a malformed or out-of-range value is a fault on its line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "importer/commands.h"
#include "importer/lexer.h"

namespace importer {

class parser {
public:
    explicit parser(std::string_view text) : lexer_(text) {}
    // Resumed at `from` in the format `f`, up to `stop`, as the lexer is.
    parser(std::string_view text, std::size_t from, std::size_t stop, const command::format& f)
        : lexer_(text, from, stop), format_(f)
    {
    }
    // The next command; false at the end of the text.
    bool next(typed_command& out);
    // After next() gave false: where reading stopped, the line ends passed
    // on the way, and the format the text had set there.
    std::size_t position() const { return lexer_.position(); }
    int lines_passed() const { return lexer_.line() - 1; }
    const command::format& format() const { return format_; }

private:
    bool data_block(const block& b, typed_command& out);
    void extended(const statement& s);
    void parameter(const block& b);
    bool image_or_load_parameter(const std::string& code, const block& b);
    void push(command::any what, int line) { pending_.push_back({std::move(what), line}); }
    // The last command of a data block: straight into `out` when nothing
    // waits before it, which is what nearly every block is.
    template <class C>
    bool deliver(C what, int line, typed_command& out)
    {
        if (!pending_.empty()) {
            push(std::move(what), line);
            return false;
        }
        out.what = std::move(what);
        out.line = line;
        return true;
    }

    lexer lexer_;
    statement statement_;
    command::format format_;
    // The commands of one statement not yet handed on, from `taken_`; its
    // room serves every statement.
    std::vector<typed_command> pending_;
    std::size_t taken_ = 0;
};

// Checked conversions of the text of one number; they throw import_error
// naming `line` for text that is not a number or a value out of range.
double read_real(std::string_view text, int line);
int read_int(std::string_view text, int line);

}  // namespace importer
