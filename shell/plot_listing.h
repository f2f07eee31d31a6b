// The listing of the plot lists on the console: a line for each flash, then
// one for each draw. The text is made in blocks on several threads and handed
// to the console in order, so a large plot's listing costs about the time of
// writing it.
#pragma once

namespace shell {

// The threads that make the listing's blocks; 0: one for each processor the
// process may use, up to four.
extern unsigned listing_threads;

// Every flash and draw on the console.
void list_plot_lists();

}  // namespace shell
