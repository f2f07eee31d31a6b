// The text of an RS-274X file cut into statements: a data block up to its
// '*', or an extended command between two '%' with its blocks. Line ends are
// dropped; other blanks are kept for the parser to judge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace importer {

struct block {
    std::string_view text;  // into the file, or into `joined` when line ends were taken out of it
    int line;               // the line of its closing '*'
    std::string joined;
    bool own;               // the text is `joined`
};

struct statement {
    bool extended = false;
    std::vector<block> blocks;  // one for a data block
    int line = 0;               // the line where the statement ends
};

class lexer {
public:
    explicit lexer(std::string_view text);
    // Resumed at `from`, where a statement may start, as if the text began
    // there; statements that start at `stop` or later are not read, while
    // one that starts before it is read to its end.
    lexer(std::string_view text, std::size_t from, std::size_t stop);
    // The next statement into `out`; false at the end of the text.
    bool next(statement& out);
    int line() const { return line_; }
    // Where reading stands: after next() gave false, where the first
    // statement not read starts.
    std::size_t position() const { return pos_; }

private:
    [[noreturn]] void fail(const std::string& what) const;
    void skip_blanks();
    void step();
    void read_block(bool extended, block& into);

    std::string_view text_;
    std::size_t pos_;
    std::size_t stop_;
    int line_ = 1;
};

}  // namespace importer
