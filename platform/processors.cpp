/*
 * Counts the processors the scheduler allows, falling back to the hardware count.
 */
#include "platform/processors.h"

#include <sched.h>

#include <thread>

namespace platform {

unsigned usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails where the kernel's mask is larger than the 1024 processors of cpu_set_t.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned machine = std::thread::hardware_concurrency();
    return machine ? machine : 1;
}

}  // namespace platform
