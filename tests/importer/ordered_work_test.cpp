// The interpreter's fills thread: jobs in the order given, the first
// failure told once and nothing after it done, on a thread and without one,
// and a giver far ahead of the thread held to the room given.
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

// Jobs given as fast as they can be while the first is slow: when each
// starts, the giver is at most the queue's few jobs past the batch it came
// in. The first waits for all to be given, or until it has waited long
// enough for a giver that is held back; how long is no part of the check.
TEST(ordered_work, a_giver_far_ahead_waits_for_room)
{
    constexpr int jobs = 1000;
    constexpr std::size_t room = 1000, holds = 300;  // three jobs at a time
    std::atomic<int> given{0};
    std::vector<int> seen;  // by each job, the gives returned when it started
    {
        ordered_work work(true, room);
        for (int k = 0; k < jobs; ++k) {
            work.give(
                [&seen, &given, k] {
                    for (long spin = 0; k == 0 && given < jobs && spin < 200000; ++spin)
                        std::this_thread::yield();
                    seen.push_back(given);
                },
                holds);
            ++given;
        }
        work.wait();
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(jobs));
    for (int k = 0; k < jobs; ++k)
        ASSERT_LE(seen[static_cast<std::size_t>(k)], k + 7) << "job " << k;
}

}  // namespace
