#include "importer/lexer.h"

#include <cstring>

#include "importer/error.h"

namespace importer {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The first `c` in [from, to), or `to`.
const char* find(const char* from, const char* to, char c)
{
    const void* at = std::memchr(from, c, static_cast<std::size_t>(to - from));
    return at ? static_cast<const char*>(at) : to;
}

}  // namespace

lexer::lexer(std::string_view text) : lexer(text, 0, text.size()) {}

lexer::lexer(std::string_view text, std::size_t from, std::size_t stop) : text_(text), pos_(from), stop_(stop)
{
    if (from == 0 && text_.substr(0, 3) == "\xEF\xBB\xBF")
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

// Up to the next '*', found in one search; line ends are counted and left
// out of the text.
void lexer::read_block(bool extended, block& b)
{
    // The '*' is looked for first, then a '%' and line ends before it, each
    // in one search of the library's: a '%' before the '*' ends the reading
    // with a fault, so no part of the text is searched twice for a '*'.
    const char* const from = text_.data() + pos_;
    const char* const star = find(from, text_.data() + text_.size(), '*');
    const char* const end = find(from, star, '%');
    const bool line_ends = find(from, end, '\n') != end || find(from, end, '\r') != end;
    const std::string_view body(from, static_cast<std::size_t>(end - from));
    b.own = line_ends;
    if (!line_ends) {
        b.text = body;
        pos_ += body.size();
    } else {
        b.joined.clear();
        for (const std::size_t stop = pos_ + body.size(); pos_ < stop;) {
            const char c = text_[pos_];
            step();
            if (c != '\r' && c != '\n')
                b.joined += c;
        }
        b.text = b.joined;
    }
    if (pos_ < text_.size() && text_[pos_] == '%') {
        if (!extended)
            fail("'%' inside a data block");
        fail("an extended command block without its closing '*'");
    }
    if (pos_ >= text_.size())
        fail(extended ? "an extended command without its closing '%'" : "a block without its closing '*'");
    ++pos_;
    b.line = line_;
}

bool lexer::next(statement& out)
{
    // The blocks' strings are kept from statement to statement, so that their
    // room is used again.
    std::size_t n = 0;
    auto slot = [&]() -> block& {
        if (n == out.blocks.size()) {
            out.blocks.emplace_back();
            // Growing may have moved the blocks read so far, and with them the texts that are their own.
            for (std::size_t k = 0; k < n; ++k)
                if (out.blocks[k].own)
                    out.blocks[k].text = out.blocks[k].joined;
        }
        return out.blocks[n++];
    };
    for (;;) {
        skip_blanks();
        if (pos_ >= stop_)
            return false;
        if (text_[pos_] != '%') {
            out.extended = false;
            read_block(false, slot());
            out.blocks.resize(n);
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
            read_block(true, slot());
        }
        ++pos_;
        out.line = line_;
        if (n) {
            out.blocks.resize(n);
            return true;
        }
    }
}

}  // namespace importer
