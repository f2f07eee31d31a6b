/*
 * Holds the state the shell's commands share and puts it back to its starting values.
 */
#include "shell/options.h"

namespace shell {

options plot_options;
bool apertures_loaded = false;
bool gerber_loaded = false;
bool listing_left = false;

void reset_shell_state()
{
    plot_options = {};
    apertures_loaded = false;
    gerber_loaded = false;
    listing_left = false;
}

}  // namespace shell
