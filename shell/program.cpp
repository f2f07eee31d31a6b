/*
 * Sets up the device and the shell's state, runs the event loop while the main window lives, and
 * stops the plotter after the window is gone.
 */
#include "shell/program.h"

#include "device/card.h"
#include "device/init.h"
#include "shell/main_window.h"
#include "shell/options.h"

namespace shell {

void run_program(platform::window_system& system)
{
    device::init_proc();
    reset_shell_state();
    {
        main_window window(system);
        system.run_event_loop();
    }
    device::stop_plotter();
}

}  // namespace shell
