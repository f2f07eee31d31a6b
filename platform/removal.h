// Removing a large file without waiting for its pages and blocks to be given
// back: for a 90 MB picture that took the unlink 10 to 50 ms.
#pragma once

#include <string>

namespace platform {

// A smaller file is freed about as soon as a child process starts: freeing
// takes about half a millisecond a megabyte, a start one to two.
constexpr long long handed_from = 4ll << 20;

// The name goes at once; a file of `handed_from` bytes or more goes when a
// short-lived child process that holds it open ends, or at once where no
// child can be started; a smaller one goes at once.
void remove_without_waiting(const std::string& path);

}  // namespace platform
