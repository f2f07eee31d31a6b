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
    // The next statement into `out`; false at the end of the text.
    bool next(statement& out);
    int line() const { return line_; }

private:
    [[noreturn]] void fail(const std::string& what) const;
    void skip_blanks();
    void step();
    void read_block(bool extended, block& into);

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace importer
