// The importer against the plot of what it writes, on the shipped real
// boards and on the RS-274X twin of the synthetic stress board.
#pragma once

#include <string>

namespace bench {

// `boards`: the folder of real boards, one file in each subfolder; `panel`:
// a large RS-274X file.
void report_importer(const std::string& kavrolex, const std::string& boards, const std::string& panel,
                     const std::string& root, int runs);

}  // namespace bench
