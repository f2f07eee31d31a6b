// The headless front end's command line: the operator's events in order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/headless_window.h"

namespace app {

struct invocation {
    std::vector<platform::headless_action> actions;
    std::string png_path;   // --png
    std::string tiff_path;  // --tiff
    std::string port_path;  // --ports; empty: the simulated card
};

extern const program_info headless_program;

// Nothing, with `error` set, when a value is unusable.
std::optional<invocation> invocation_of(const std::vector<given>& args, std::string& error);

}  // namespace app
