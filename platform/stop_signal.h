// SIGINT and SIGTERM end the program at the next safe point, so that the
// plotter is still stopped and no half-written file is left behind.
#pragma once

namespace platform {

// Thrown from check_stop() and unwound up to the front end's main.
struct stop_request {
    int signal;
};

void install_stop_handlers();
// The signal that asked the program to stop, or 0.
int pending_stop();
// Throws stop_request when a stop signal has arrived.
void check_stop();

}  // namespace platform
