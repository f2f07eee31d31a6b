// The raster threads, and the one place where work is given out to them,
// waited for and any exception it threw thrown again. The plot loop makes
// and stops the pool; any thread may give out work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace raster {

class task_pool {
public:
    // What became of a task given out. Its fields are the pool's, under
    // the pool's lock; the ticket must outlive the task.
    class ticket {
        friend class task_pool;
        bool done_ = true;
        std::exception_ptr failed_;
    };

    // `threads` raster threads; with none, the caller does all the work.
    explicit task_pool(unsigned threads);
    ~task_pool();  // stop()
    task_pool(const task_pool&) = delete;
    task_pool& operator=(const task_pool&) = delete;

    // work(0) to work(parts - 1): part 0 on the calling thread, the others
    // on raster threads that have nothing else to do or, failing those, on
    // the caller too. Returns once every part is done; a part that throws
    // leaves the others to finish, and the first exception is then thrown
    // again here.
    void side_by_side(std::size_t parts, const std::function<void(std::size_t)>& work);
    // A longer task (a band), taken by a raster thread once no part is
    // waiting; at once on the caller when the pool has no threads.
    void give(ticket& t, std::function<void()> task);
    // Until t's task has run; throws again what it threw. Not after stop().
    void wait(ticket& t);
    // Joins the threads once each has finished what it is doing; tasks not
    // yet taken are dropped. The plot loop's; also from the destructor.
    void stop();

private:
    // One part of a piece of work cut into parts.
    struct spread {
        const std::function<void(std::size_t)>* work;
        std::size_t unfinished;    // parts given out and not yet done; under lock_
        std::exception_ptr failed;  // the first a part threw; under lock_
    };
    struct part {
        spread* of;  // in the frame of side_by_side, which waits for every part
        std::size_t index;
    };
    struct task {
        ticket* t;
        std::function<void()> run;
    };

    void work();
    // Runs the waiting parts; `hold` locks lock_ on entry and on return.
    void run_parts(std::unique_lock<std::mutex>& hold);

    std::mutex lock_;
    std::condition_variable queued_;   // a part or a task came, or the threads are to stop
    std::condition_variable changed_;  // a part or a task is done
    std::deque<part> parts_;           // under lock_; taken before any task
    std::deque<task> tasks_;           // under lock_
    bool stopping_ = false;            // under lock_
    std::vector<std::thread> threads_;  // the plot loop's: made by the constructor, joined by stop()
};

}  // namespace raster
