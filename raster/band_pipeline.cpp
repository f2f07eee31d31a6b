/*
 * Runs one thread per sink, each with its own queue, lock and condition variable. Posting appends
 * a band to every queue; a thread writes its bands in order and counts them in done, which the
 * waits in release and finish watch. Queue entries stay after writing, so done is also the index
 * of the next band.
 */
#include "raster/band_pipeline.h"

namespace raster {

band_pipeline::band_pipeline(std::vector<std::unique_ptr<band_sink>> sinks)
{
    for (auto& sink : sinks) {
        auto w = std::make_unique<worker>();
        w->sink = std::move(sink);
        // The thread keeps a bare pointer to the worker, which stays valid as workers_ grows
        // because the worker is held by unique_ptr. The sink must be in place before this.
        w->thread = std::thread(&worker::run, w.get());
        workers_.push_back(std::move(w));
    }
}

band_pipeline::~band_pipeline()
{
    for (auto& w : workers_) {
        {
            std::lock_guard<std::mutex> hold(w->lock);
            w->stopping = true;
        }
        w->changed.notify_all();
        w->thread.join();
    }
}

void band_pipeline::worker::run()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [&] { return stopping || done < queue.size(); });
        // Tested before the queue, so stopping drops bands still waiting.
        if (stopping)
            return;
        // Copied, because a post during the unlocked write may reallocate the queue.
        const posted band = queue[done];
        const bool failed = static_cast<bool>(error);
        hold.unlock();
        platform::file_error result;
        if (!failed)  // after a failure the bands are only passed over
            result = sink->write_band(band.band);
        hold.lock();
        if (result)
            error = result;
        // Counted only after the write, so release still sees the band as in use, and counted
        // after a failure too, or the waits would never end.
        ++done;
        changed.notify_all();
    }
}

platform::file_error band_pipeline::release(int buffer)
{
    platform::file_error first;
    for (auto& w : workers_) {
        std::unique_lock<std::mutex> hold(w->lock);
        w->changed.wait(hold, [&] {
            for (std::size_t i = w->done; i < w->queue.size(); ++i)
                if (w->queue[i].buffer == buffer)
                    return false;
            return true;
        });
        if (w->error && !first)
            first = w->error;
    }
    return first;
}

void band_pipeline::post(int buffer, const finished_band& band)
{
    for (auto& w : workers_) {
        {
            std::lock_guard<std::mutex> hold(w->lock);
            w->queue.push_back({buffer, band});
        }
        w->changed.notify_all();
    }
}

platform::file_error band_pipeline::finish(platform::output_set& outputs)
{
    for (auto& w : workers_) {
        std::unique_lock<std::mutex> hold(w->lock);
        w->changed.wait(hold, [&] { return w->done == w->queue.size(); });
        if (w->error)
            return w->error;
    }
    // Reached only when every queue has drained without error, so a failed write in one sink keeps
    // all of them from being finished.
    for (auto& w : workers_)
        if (auto error = w->sink->finish(outputs))
            return error;
    return {};
}

}  // namespace raster
