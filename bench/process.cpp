/*
 * Starts a program, waits for it and returns its wall time and peak memory, with helpers for
 * medians and for choosing processors. A mask set with run_on is inherited by processes started
 * afterwards, so a caller sets it before run and puts the old one back itself.
 */
#include "bench/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace bench {

measured run(const std::vector<std::string>& argv, const std::string& folder, const std::string& out)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order added: the files are opened from the parent's
    // directory, and only then does it change into the folder.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/" + out).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    ::sync();  // the last run's pages go to disk now, not while this one is timed
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // Reports the usage of this one child, not of all that have finished; Linux gives ru_maxrss in
    // KiB, hence the division by 1024 below.
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (see %s/stderr.txt)\n", args[0], folder.c_str());
        std::exit(1);
    }
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Sorts its own copy, so the caller's order is kept. An even count gives the upper of the middle
// two: 1, 2, 3, 4 gives 3. The values must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

cpu_set_t own_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        for (int cpu = 0; cpu < CPU_SETSIZE && cpu < 1024; ++cpu)
            CPU_SET(cpu, &set);
    return set;
}

void run_on(const cpu_set_t& processors) { sched_setaffinity(0, sizeof processors, &processors); }

cpu_set_t first_processors(const cpu_set_t& from, int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu)
        if (CPU_ISSET(cpu, &from)) {
            // Counts only processors actually in the set: two from 1, 4 and 6 gives 1 and 4.
            CPU_SET(cpu, &set);
            --count;
        }
    return set;
}

}  // namespace bench
