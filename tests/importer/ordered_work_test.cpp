// The interpreter's fills thread: jobs in the order given, the first
// failure told once and nothing after it done, on a thread and without one.
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "importer/ordered_work.h"

namespace {

using importer::ordered_work;

// Jobs 0 to n-1 given, each noting its number, those in `failing` throwing
// it instead; what wait() threw (or "none") and the numbers noted.
struct outcome {
    std::string thrown = "none";
    std::vector<int> done;
};

outcome run_jobs(bool threaded, int n, const std::vector<int>& failing)
{
    outcome out;
    ordered_work work(threaded);
    try {
        for (int k = 0; k < n; ++k)
            work.give([&out, k, &failing] {
                for (int f : failing)
                    if (f == k)
                        throw std::runtime_error(std::to_string(k));
                out.done.push_back(k);  // the thread's until wait() returns
            });
        work.wait();
    } catch (const std::runtime_error& e) {
        out.thrown = e.what();
        // Told once: a second wait has nothing more to say.
        work.wait();
    }
    return out;
}

std::vector<int> first(int n)
{
    std::vector<int> all;
    for (int k = 0; k < n; ++k)
        all.push_back(k);
    return all;
}

TEST(ordered_work, jobs_are_done_in_order_and_the_first_failure_stops_them)
{
    struct case_ {
        int jobs;
        std::vector<int> failing;
        const char* thrown;
        int done;
    };
    for (const bool threaded : {true, false})
        for (const case_& c : {case_{2000, {}, "none", 2000}, case_{2000, {700, 1500}, "700", 700},
                               case_{2000, {0}, "0", 0}, case_{2000, {1999}, "1999", 1999}}) {
            const outcome o = run_jobs(threaded, c.jobs, c.failing);
            EXPECT_EQ(o.thrown, c.thrown) << "threaded " << threaded << ", failing first " << c.thrown;
            EXPECT_EQ(o.done, first(c.done)) << "threaded " << threaded << ", failing first " << c.thrown;
        }
}

// Destroyed with jobs given and not waited for, it stops without a fault
// once the jobs its thread took are done: those are the first given, in order.
TEST(ordered_work, destroyed_with_jobs_left_it_stops)
{
    std::vector<int> done;
    std::atomic<bool> first_started{false};
    {
        ordered_work work(true);
        work.give([&] {
            first_started = true;
            done.push_back(0);
        });
        for (int k = 1; k < 5000; ++k)
            work.give([&done, k] { done.push_back(k); });
        while (!first_started)
            std::this_thread::yield();
    }
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done, first(static_cast<int>(done.size())));
}

}  // namespace
