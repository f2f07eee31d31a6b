/*
 * Two queues under one lock feed the raster threads: the parts of divided work, and longer tasks,
 * which are taken when no part waits. The thread that divides work runs part 0 and then helps
 * empty the parts queue, so its call completes even if no raster thread is free. An exception is
 * caught where the work runs, stored under the lock and thrown again in the thread that waits for
 * the result.
 */
#include "raster/task_pool.h"

#include <utility>

namespace raster {

task_pool::task_pool(unsigned threads)
{
    try {
        for (unsigned t = 0; t < threads; ++t)
            threads_.emplace_back(&task_pool::work, this);
    } catch (...) {
        stop();  // no destructor runs for a pool that was never made
        throw;
    }
}

task_pool::~task_pool() { stop(); }

void task_pool::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        tasks_.clear();
    }
    queued_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    // With the vector empty, a second stop(), such as the destructor's after an explicit one, has
    // nothing to join.
    threads_.clear();
}

void task_pool::side_by_side(std::size_t parts, const std::function<void(std::size_t)>& work)
{
    // Part 0 is not counted, so 4 parts start the count at 3; parts must be at least 1.
    spread s{&work, parts - 1, nullptr};
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t i = 1; i < parts; ++i)
            parts_.push_back({&s, i});
    }
    queued_.notify_all();
    std::exception_ptr mine;
    try {
        work(0);
    } catch (...) {
        // Kept until the other parts finish, because they use s and work through pointers into
        // this call.
        mine = std::current_exception();
    }
    std::unique_lock<std::mutex> hold(lock_);
    run_parts(hold);
    changed_.wait(hold, [&] { return s.unfinished == 0; });
    if (mine || s.failed)
        std::rethrow_exception(mine ? mine : s.failed);
}

void task_pool::run_parts(std::unique_lock<std::mutex>& hold)
{
    while (!parts_.empty()) {
        const part p = parts_.front();
        parts_.pop_front();
        hold.unlock();
        std::exception_ptr thrown;
        try {
            (*p.of->work)(p.index);
        } catch (...) {
            thrown = std::current_exception();
        }
        hold.lock();
        if (thrown && !p.of->failed)
            p.of->failed = thrown;
        // Once the count is 0 and the lock is released, side_by_side may return and its spread is
        // gone, so p.of is not touched after this.
        if (--p.of->unfinished == 0)
            changed_.notify_all();
    }
}

void task_pool::give(ticket& t, std::function<void()> run)
{
    if (threads_.empty()) {
        t.failed_ = nullptr;
        try {
            run();
        } catch (...) {
            t.failed_ = std::current_exception();
        }
        t.done_ = true;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        t.done_ = false;
        t.failed_ = nullptr;
        tasks_.push_back({&t, std::move(run)});
    }
    queued_.notify_one();
}

void task_pool::wait(ticket& t)
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return t.done_; });
    if (t.failed_)
        std::rethrow_exception(t.failed_);
}

void task_pool::work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        queued_.wait(hold, [&] { return stopping_ || !parts_.empty() || !tasks_.empty(); });
        if (stopping_)
            return;
        if (!parts_.empty()) {
            run_parts(hold);
            continue;
        }
        task next = std::move(tasks_.front());
        tasks_.pop_front();
        hold.unlock();
        std::exception_ptr thrown;
        try {
            next.run();
        } catch (...) {
            thrown = std::current_exception();
        }
        next.run = nullptr;  // what it holds goes before the ticket says done
        hold.lock();
        next.t->failed_ = thrown;
        next.t->done_ = true;
        changed_.notify_all();
    }
}

}  // namespace raster
