// Whole processes timed from outside, as a user waits for them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sched.h>

namespace bench {

struct measured {
    double seconds;
    double peak_mib;
};

// Runs argv in `folder` with stdin from /dev/null, stdout to `out` there and
// stderr to stderr.txt there, after a sync; ends the benchmark when it fails.
measured run(const std::vector<std::string>& argv, const std::string& folder, const std::string& out);

double median(std::vector<double> values);

// The median of `runs` calls of f, each giving seconds.
template <class F>
double median_of(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(f());
    return median(std::move(times));
}

// The processors the benchmark may run on, and the processes it starts.
cpu_set_t own_processors();
void run_on(const cpu_set_t& processors);
// The first `count` of `from`; all of them when it holds fewer.
cpu_set_t first_processors(const cpu_set_t& from, int count);

}  // namespace bench
