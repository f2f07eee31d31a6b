// Hands finished bands to the sinks, each on a thread of its own, while the
// next bands are rastered into other buffers. A buffer is used for a later
// band only once every sink has finished reading it, so the output is what
// handing the bands over one after the other would give.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "raster/band.h"
#include "raster/picture.h"

namespace raster {

class band_pipeline {
public:
    explicit band_pipeline(std::vector<std::unique_ptr<band_sink>> sinks);
    ~band_pipeline();  // stops the threads; unfinished sinks leave no file
    band_pipeline(const band_pipeline&) = delete;
    band_pipeline& operator=(const band_pipeline&) = delete;

    // Waits until no sink still reads buffer `buffer`; the first failure of
    // any sink so far.
    [[nodiscard]] platform::file_error release(int buffer);
    // The next band, held in buffer `buffer`, goes to every sink.
    void post(int buffer, const finished_band& band);
    // Waits for every band posted, then finishes every sink, each sink's
    // file joining `outputs`.
    [[nodiscard]] platform::file_error finish(platform::output_set& outputs);

private:
    // One sink and the thread that writes to it. Every call above is the
    // plot loop's.
    struct worker {
        // The worker thread's while bands are queued; the plot loop's in
        // finish(), once the queue is done.
        std::unique_ptr<band_sink> sink;
        std::thread thread;  // the plot loop's: made by the constructor, joined by the destructor
        std::mutex lock;     // guards what follows
        std::condition_variable changed;
        struct posted {
            int buffer;
            finished_band band;
        };
        std::vector<posted> queue;   // bands posted, in order; under lock
        std::size_t done = 0;        // how many of them are written; under lock
        bool stopping = false;       // under lock
        platform::file_error error;  // the first failure; under lock

        void run();
    };
    std::vector<std::unique_ptr<worker>> workers_;
};

}  // namespace raster
