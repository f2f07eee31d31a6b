// The whole job as a user waits for it, load and plot from process start to
// exit, against dd writing the same bytes into a new file in the same folder,
// on all the benchmark's processors, on two and on one.
#pragma once

#include <string>

#include "bench/boards.h"

namespace bench {

// Prints one line a setting, with the ratio's target and whether it is met.
void report_whole_job(const std::string& kavrolex, const std::string& folder, const board_files& files, int runs);

}  // namespace bench
