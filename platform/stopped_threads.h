// The end of a group of worker threads that wait on one condition under one
// lock: the stop is set under the lock, every thread woken, each joined.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

inline void stop_and_join(std::mutex& lock, bool& stopping, std::condition_variable& wake,
                          std::vector<std::thread>& threads)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads)
        t.join();
}

}  // namespace platform
