// Work done in the order it is given, on a thread of its own while the
// caller goes on, or at once where there is none: the interpreter's fills.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace importer {

class ordered_work {
public:
    // A thread of its own when `threaded` and the system gives one. The
    // jobs given and not yet taken hold at most about `room` bytes: a caller
    // far ahead of the thread, as a step and repeat of a large region is,
    // waits for it rather than holding copies without end.
    explicit ordered_work(bool threaded, std::size_t room = std::size_t{4} << 20);
    ~ordered_work();  // the thread, if any, stops after the jobs it took; those left are dropped
    ordered_work(const ordered_work&) = delete;
    ordered_work& operator=(const ordered_work&) = delete;

    // Without a thread the job is done here, and what it throws comes out.
    // `holds`: the bytes the job holds beyond itself (the shape it fills).
    void give(std::function<void()> job, std::size_t holds = 0);
    // Returns once every job given is done; throws what the first one that
    // failed threw (the jobs after it are not done), once.
    void wait();

private:
    void work();

    std::mutex lock_;
    std::condition_variable given_cv_;  // a job given, or the stop
    std::condition_variable done_cv_;   // the jobs taken are done
    std::condition_variable taken_cv_;  // the jobs given are taken
    std::vector<std::function<void()>> jobs_;  // under lock_: given, not yet taken
    std::size_t held_ = 0;                     // under lock_: bytes the jobs in jobs_ hold, themselves too
    const std::size_t room_;                   // what held_ may reach before give() waits
    bool busy_ = false;                        // under lock_: the thread is on jobs it took
    std::exception_ptr failed_;                // under lock_: what the first job that failed threw
    bool stopping_ = false;                    // under lock_
    std::vector<std::thread> thread_;          // the caller's: none, or the one started and joined here
};

}  // namespace importer
