// A program run as a user runs it: through the shell, in a folder of its own,
// with what it wrote on stdout and stderr read back.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/disk_folder.h"

namespace testing_support {

struct run_result {
    int status;  // the exit status, or -1 when a signal ended it
    std::string out, err;
};

// `command` in `dir`, standard input from `input` (a path, relative to `dir`).
inline run_result run_in(const std::filesystem::path& dir, const std::string& command,
                         const std::string& input = "/dev/null")
{
    const std::string line =
        "cd '" + dir.string() + "' && " + command + " <'" + input + "' >stdout.txt 2>stderr.txt";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "stdout.txt"), slurp(dir / "stderr.txt")};
}

// Unsets what would open a display: what runs must not need one.
constexpr const char* without_display = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";

}  // namespace testing_support
