// Start-up initialisation: every shared table, list, counter and constant
// below the shell to its starting value (the shell resets its own), then the
// card and the motor brought up.
#pragma once

namespace device {

// Also sets the plot lists' hook to shut the card down.
void init_proc();
// One step of the motor spin-up wait.
void spin_up_step();
// Gives back everything the program allocated; the state is left as after a
// reset.
void release_program_state();

}  // namespace device
