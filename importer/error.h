// The one kind of fault the importer reports: what is wrong and on which line.
#pragma once

#include <stdexcept>
#include <string>

namespace importer {

struct import_error : std::runtime_error {
    import_error(int line, const std::string& what) : std::runtime_error(what), line(line) {}
    int line;  // 0 when the fault belongs to the whole board
};

}  // namespace importer
