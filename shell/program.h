// The program from start-up to shut-down, on whichever window system the
// front end brings.
#pragma once

#include "platform/window_system.h"

namespace shell {

// init_proc, the main window and its event loop, then stop_plotter.
void run_program(platform::window_system& system);

}  // namespace shell
