/*
 * The handler only records the signal's number; ordinary code polls it and throws from there,
 * since a handler must not.
 */
#include "platform/stop_signal.h"

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int signal) { stop_signal = signal; }

}  // namespace

void install_stop_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking console read returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int pending_stop() { return stop_signal; }

void check_stop()
{
    // The number is never cleared, so each later call throws again.
    if (stop_signal != 0)
        throw stop_request{stop_signal};
}

}  // namespace platform
