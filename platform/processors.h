// How many processors the process may run on.
#pragma once

namespace platform {

// Those of the process's affinity mask (a run pinned to one core gets 1),
// the machine's count when the mask cannot be read; at least 1.
unsigned usable_processors();

}  // namespace platform
