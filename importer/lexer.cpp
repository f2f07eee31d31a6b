#include "importer/lexer.h"

#include "importer/error.h"

namespace importer {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

lexer::lexer(std::string_view text) : text_(text)
{
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;  // a UTF-8 byte-order mark says nothing about the plot
}

void lexer::fail(const std::string& what) const { throw import_error(line_, what); }

// One character on; CR, LF and CR LF each end one line.
void lexer::step()
{
    const char c = text_[pos_++];
    if (c == '\n' || (c == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n')))
        ++line_;
}

void lexer::skip_blanks()
{
    while (pos_ < text_.size() && blank(text_[pos_]))
        step();
}

block lexer::read_block(bool extended)
{
    block b;
    while (pos_ < text_.size() && text_[pos_] != '*') {
        const char c = text_[pos_];
        if (c == '%') {
            if (!extended)
                fail("'%' inside a data block");
            fail("an extended command block without its closing '*'");
        }
        step();
        if (c != '\r' && c != '\n')
            b.text += c;
    }
    if (pos_ >= text_.size())
        fail(extended ? "an extended command without its closing '%'" : "a block without its closing '*'");
    ++pos_;
    b.line = line_;
    return b;
}

bool lexer::next(statement& out)
{
    for (;;) {
        skip_blanks();
        if (pos_ >= text_.size())
            return false;
        out.blocks.clear();
        if (text_[pos_] != '%') {
            out.extended = false;
            out.blocks.push_back(read_block(false));
            out.line = out.blocks.back().line;
            return true;
        }
        ++pos_;
        out.extended = true;
        for (;;) {
            skip_blanks();
            if (pos_ >= text_.size())
                fail("an extended command without its closing '%'");
            if (text_[pos_] == '%')
                break;
            out.blocks.push_back(read_block(true));
        }
        ++pos_;
        out.line = line_;
        if (!out.blocks.empty())
            return true;
    }
}

}  // namespace importer
