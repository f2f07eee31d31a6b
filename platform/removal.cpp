#include "platform/removal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// The children started and not yet waited for; a long-lived process waits
// for those that have ended whenever it starts another.
std::mutex children_lock;
std::vector<pid_t> children;  // under children_lock

void wait_for_ended_children()
{
    std::erase_if(children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// A process that holds `fd` as its standard input and nothing else the
// caller has open, and ends at once: the file's last reference goes with it.
bool hand_to_child(int fd)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    char name[] = "true";
    char* argv[] = {name, nullptr};
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, name, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (started)
        children.push_back(pid);
    return started;
}

}  // namespace

void remove_without_waiting(const std::string& path)
{
    std::lock_guard<std::mutex> hold(children_lock);
    wait_for_ended_children();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        ::unlink(path.c_str());
        return;
    }
    struct stat about {};
    const bool large = ::fstat(fd, &about) != 0 || about.st_size >= handed_from;
    if (::unlink(path.c_str()) == 0 && large)
        hand_to_child(fd);
    ::close(fd);  // the last reference unless the child holds one
}

}  // namespace platform
