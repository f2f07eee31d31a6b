// The listing of the plot lists on the console: a line for each flash, then
// one for each draw. The text is made in blocks on several threads and handed
// to the console in order, so a large plot's listing costs about the time of
// writing it.
#pragma once

#include <memory>

#include "platform/console.h"

namespace shell {

// The threads that make the listing's blocks; 0: one for each processor the
// process may use, up to four.
extern unsigned listing_threads;

// Whether a load may leave its listing to go out while the next plot runs,
// so that the plot need not wait for it. Only for a console that may be
// written from any thread (the headless program's standard output); the
// transcript comes out the same either way.
extern bool listing_beside_plot;

// Every flash and draw on the console.
void list_plot_lists();

// A load's listing: now, or left for the plot when listing_beside_plot.
void list_after_load();
// A listing left by a load goes out now: before any command but a plot,
// and when the window closes.
void list_left_listing();

// Around a plot: a listing left by the load goes to the console on threads
// of its own, while what the plot writes is held and follows it.
class listing_beside {
public:
    listing_beside();
    ~listing_beside();  // finish(); a failure of the listing is then dropped
    listing_beside(const listing_beside&) = delete;
    listing_beside& operator=(const listing_beside&) = delete;

    // Waits for the listing, then writes what the plot wrote and gives the
    // console back; throws again what writing the listing threw.
    void finish();

private:
    struct running;
    platform::console* console_ = nullptr;  // the program's console, while the plot's words are held
    platform::memory_console held_;         // the plot thread's console meanwhile
    std::unique_ptr<running> listing_;      // the listing's threads; they write to *console_ alone
};

}  // namespace shell
