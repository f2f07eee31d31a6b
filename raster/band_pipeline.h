// Hands finished bands to the sinks, each on a thread of its own, while the
// next band is rastered into the other buffer. A buffer is cleared for its
// next band only once every sink has finished reading it, so the output is
// what handing the bands over one after the other would give.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "raster/picture.h"

namespace raster {

class band_pipeline {
public:
    explicit band_pipeline(std::vector<std::unique_ptr<band_sink>> sinks);
    ~band_pipeline();  // stops the threads; unfinished sinks leave no file
    band_pipeline(const band_pipeline&) = delete;
    band_pipeline& operator=(const band_pipeline&) = delete;

    // Waits until no sink still reads `band` (1 or 2); the first failure of
    // any sink so far.
    [[nodiscard]] platform::file_error release(std::int16_t band);
    // The band just rastered in `band` goes to every sink.
    void post(std::int16_t band);
    // Waits for every band posted, then finishes every sink.
    [[nodiscard]] platform::file_error finish();

private:
    struct worker {
        std::unique_ptr<band_sink> sink;
        std::thread thread;
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::int16_t> queue;  // bands posted, in order
        std::size_t done = 0;             // how many of them are written
        bool stopping = false;
        platform::file_error error;

        void run();
    };
    std::vector<std::unique_ptr<worker>> workers_;
};

}  // namespace raster
