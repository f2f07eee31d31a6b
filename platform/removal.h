// Removing a large file without waiting for its pages and blocks to be given
// back: for a 90 MB picture that took the unlink 10 to 50 ms.
#pragma once

#include <string>

namespace platform {

// The name goes at once; the file itself goes when a short-lived child
// process that holds it open ends, or at once where no child can be started.
void remove_without_waiting(const std::string& path);

}  // namespace platform
