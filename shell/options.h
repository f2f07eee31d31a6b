// The operator's choices and the two load flags that gate the commands.
#pragma once

#include <cstdint>

namespace shell {

struct options {
    bool negative = false;   // the plot is a negative image
    bool mirror = false;     // X is reversed while a Gerber file is loaded
    std::int16_t scale = 0;  // 2 when "Scale" is checked, 1 when not; read nowhere
};

extern options plot_options;
extern bool apertures_loaded;
extern bool gerber_loaded;
// A load's listing of the plot lists that has not yet gone to the console.
extern bool listing_left;

// Back to the starting choices with nothing loaded, as at start-up.
void reset_shell_state();

}  // namespace shell
