/*
 * Hands jobs from a caller to one thread in batches: give() queues under the lock, work() takes
 * the whole queue and runs it unlocked, and wait() blocks until nothing is queued or running. A
 * job's exception is kept for wait() to rethrow. With no thread, give() runs the job itself.
 */
#include "importer/ordered_work.h"

#include <system_error>
#include <utility>

#include "platform/stopped_threads.h"

namespace importer {

ordered_work::ordered_work(bool threaded, std::size_t room) : room_(room)
{
    if (!threaded)
        return;
    try {
        thread_.emplace_back(&ordered_work::work, this);
    } catch (const std::system_error&) {
        // No thread to be had: the jobs are done as they are given.
    }
}

ordered_work::~ordered_work() { platform::stop_and_join(lock_, stopping_, given_cv_, thread_); }

void ordered_work::give(std::function<void()> job, std::size_t holds)
{
    if (thread_.empty()) {
        job();
        return;
    }
    {
        // Counting the function object keeps held_ above 0 while a job is queued, even when
        // `holds` is 0.
        const std::size_t bytes = sizeof job + holds;
        std::unique_lock<std::mutex> hold(lock_);
        // One job however large: the thread takes it as soon as it is free.
        taken_cv_.wait(hold, [&] { return held_ == 0 || held_ + bytes <= room_; });
        jobs_.push_back(std::move(job));
        held_ += bytes;
    }
    given_cv_.notify_one();
}

void ordered_work::wait()
{
    if (thread_.empty())
        return;
    std::unique_lock<std::mutex> hold(lock_);
    // An empty queue is not enough: the batch taken from it may still be running.
    done_cv_.wait(hold, [this] { return jobs_.empty() && !busy_; });
    if (failed_)
        std::rethrow_exception(std::exchange(failed_, nullptr));
}

void ordered_work::work()
{
    std::vector<std::function<void()>> taken;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        given_cv_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        // The emptied vector goes back as the queue, so its storage is used again.
        taken.swap(jobs_);
        held_ = 0;
        taken_cv_.notify_all();
        busy_ = true;
        // After a failure not yet collected, batches are still taken but dropped, so give() and
        // wait() do not block for good.
        const bool skip = failed_ != nullptr;
        hold.unlock();
        std::exception_ptr failure;
        if (!skip) {
            for (std::function<void()>& job : taken) {
                try {
                    job();
                } catch (...) {
                    failure = std::current_exception();
                    break;
                }
            }
        }
        // Destroys the jobs, and what they hold, outside the lock and before wait() can return.
        taken.clear();
        hold.lock();
        if (failure && !failed_)
            failed_ = failure;
        busy_ = false;
        done_cv_.notify_all();
    }
}

}  // namespace importer
