// A program run as a user runs it: through the shell, in a folder of its own,
// with what it wrote on stdout and stderr read back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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

// What `work` says, worked out in a child process, so that the limits and
// settings it makes there end with it: what it returned, or how the child
// ended when it did not end well (status 5: `work` threw).
inline std::string said_in_child(const std::function<std::string()>& work)
{
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string said;
        try {
            said = work();
        } catch (...) {
            ::_exit(5);
        }
        [[maybe_unused]] const ssize_t written = ::write(out[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status) + " (signal " +
               std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + ")";
    return said;
}

// Unsets what would open a display: what runs must not need one.
constexpr const char* without_display = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";

}  // namespace testing_support
