// The reader and the listing timed inside the process, on a plot file of
// about 50 MB: their rates in MB/s of plot file and of transcript text.
#pragma once

#include <string>

namespace bench {

// Writes the board into `folder` and prints both rates against their targets.
void report_reader_and_listing(const std::string& folder, int runs);

}  // namespace bench
