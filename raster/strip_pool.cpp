/*
 * Keeps worker threads waiting between jobs. for_strips publishes a job under the lock and raises
 * the generation, the workers and the caller run their strips, and the last worker to finish wakes
 * the caller. One call at a time, since the job fields are shared.
 */
#include "raster/strip_pool.h"

#include <algorithm>

namespace raster {

unsigned raster_threads = 0;

unsigned strip_pool::default_threads()
{
    if (raster_threads)
        return raster_threads;
    // The library may report 0 when it cannot tell, hence the lower bound.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

strip_pool::strip_pool(unsigned threads)
{
    for (unsigned i = 1; i < threads; ++i)
        threads_.emplace_back(&strip_pool::run, this, i);
}

strip_pool::~strip_pool()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void strip_pool::strip(unsigned index, int& first, int& last) const
{
    const auto n = static_cast<int>(threads_.size() + 1);
    const auto i = static_cast<int>(index);
    // Ten items over four strips give 0-1, 2-4, 5-6 and 7-9; with too few items some strips are
    // empty, last below first.
    first = count_ * i / n;
    last = count_ * (i + 1) / n - 1;
}

void strip_pool::run(unsigned index)
{
    unsigned seen = 0;
    for (;;) {
        const std::function<void(unsigned, int, int)>* job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            start_.wait(hold, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            job = job_;
        }
        int first, last;
        strip(index, first, last);
        if (first <= last)
            (*job)(index, first, last);
        // Counted even for an empty strip, or the caller would wait for ever.
        std::lock_guard<std::mutex> hold(lock_);
        if (--running_ == 0)
            finished_.notify_one();
    }
}

void strip_pool::for_strips(int count, const std::function<void(unsigned, int, int)>& job)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        job_ = &job;
        count_ = count;
        running_ = static_cast<unsigned>(threads_.size());
        ++generation_;
    }
    start_.notify_all();
    int first, last;
    strip(0, first, last);
    if (first <= last)
        job(0, first, last);
    std::unique_lock<std::mutex> hold(lock_);
    // job_ points at the caller's function, which must outlive its use by the workers.
    finished_.wait(hold, [&] { return running_ == 0; });
}

}  // namespace raster
