// Splits a range of items (the lines of a band, the draws of a band) into
// strips, one per thread, and runs a job on every strip at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace raster {

// The threads a plot rasters with; 0 for the machine's choice.
extern unsigned raster_threads;

class strip_pool {
public:
    explicit strip_pool(unsigned threads);
    ~strip_pool();
    strip_pool(const strip_pool&) = delete;
    strip_pool& operator=(const strip_pool&) = delete;

    // job(strip, first, last) on strips that together cover items 0 to
    // count - 1, strip numbered from 0; returns when every strip is done.
    // The calling thread takes a strip too.
    void for_strips(int count, const std::function<void(unsigned, int, int)>& job);
    unsigned strips() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // raster_threads when set, else as many threads as the machine has
    // cores for, within reason.
    static unsigned default_threads();

private:
    void run(unsigned index);
    void strip(unsigned index, int& first, int& last) const;

    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable start_, finished_;
    const std::function<void(unsigned, int, int)>* job_ = nullptr;
    int count_ = 0;
    unsigned generation_ = 0;
    unsigned running_ = 0;
    bool stopping_ = false;
};

}  // namespace raster
