// The one kind of fault the importer reports: what is wrong and on which line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace importer {

struct import_error : std::runtime_error {
    import_error(int at, const std::string& what) : std::runtime_error(what), line(at) {}
    int line;  // 0 when the fault belongs to the whole board
};

// "path:line: what", or "path: what" for a fault of the whole board.
std::string located(const std::string& path, const import_error& e);

// Text of the file quoted in a fault: at most its first 60 bytes, control
// bytes in caret notation, so that a hostile block neither floods the
// terminal nor reaches it raw.
std::string shown(std::string_view text);
// A number of the file as a fault tells it: 3, 0.5, 1e+09.
std::string shown(double v);

}  // namespace importer
