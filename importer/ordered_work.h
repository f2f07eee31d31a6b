// Work done in the order it is given, on a thread of its own while the
// caller goes on, or at once where there is none: the interpreter's fills.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace importer {

class ordered_work {
public:
    // A thread of its own when `threaded` and the system gives one.
    explicit ordered_work(bool threaded);
    ~ordered_work();  // the thread, if any, stops after the jobs it took; those left are dropped
    ordered_work(const ordered_work&) = delete;
    ordered_work& operator=(const ordered_work&) = delete;

    // Without a thread the job is done here, and what it throws comes out.
    void give(std::function<void()> job);
    // Returns once every job given is done; throws what the first one that
    // failed threw (the jobs after it are not done), once.
    void wait();

private:
    void work();

    std::mutex lock_;
    std::condition_variable given_cv_;  // a job given, or the stop
    std::condition_variable done_cv_;   // the jobs taken are done
    std::vector<std::function<void()>> jobs_;  // under lock_: given, not yet taken
    bool busy_ = false;                        // under lock_: the thread is on jobs it took
    std::exception_ptr failed_;                // under lock_: what the first job that failed threw
    bool stopping_ = false;                    // under lock_
    std::vector<std::thread> thread_;          // the caller's: none, or the one started and joined here
};

}  // namespace importer
