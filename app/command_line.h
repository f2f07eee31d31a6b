// The headless front end's command line: the operator's events in order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/headless_window.h"

namespace app {

struct invocation {
    std::vector<platform::headless_action> actions;
    std::string png_path;   // --png
    std::string port_path;  // --ports; empty: the simulated card
    bool help = false;
    bool version = false;
};

// Nothing, with `error` set, for a command line that is not understood.
std::optional<invocation> parse_command_line(const std::vector<std::string>& args, std::string& error);

extern const char* const usage_text;

}  // namespace app
