// kavrolex-import's work: an RS-274X file converted, and its aperture list
// and plot file written as one pair that never costs a file.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "platform/files.h"

namespace app {

// Writes BASE.apl and BASE.top from `input` through `files`, what was done
// (or the fault, with its line) on `err`. Refused when either output is the
// input under another name or the same one. Both outputs take their places
// together or neither does, and a stop signal leaves no temporary. The exit
// status: 0 done, 1 a fault or a file error (no earlier file replaced),
// 128 + the signal for a stop. `before_reading`, when given, is told the
// bytes the input is expected to hold once it is open (0 when not known).
int import_pair(const std::string& input, const std::string& base, platform::file_system& files, std::ostream& err,
                void (*before_reading)(std::size_t expected) = nullptr);

}  // namespace app
