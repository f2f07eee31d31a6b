// The window's load of a board, listing into its console included, against
// the headless front end's load of the same board.
#pragma once

#include <string>

#include "bench/boards.h"

namespace bench {

// Prints one line: both medians and their ratio, with the target of twice
// the headless load, and the same past each program's own start (the
// toolkit's start-up is most of the window's). `gui` runs offscreen.
void report_window_load(const std::string& kavrolex, const std::string& gui, const std::string& folder,
                        const board_files& files, int runs);

}  // namespace bench
