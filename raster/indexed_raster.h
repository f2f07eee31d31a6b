// The fast way to raster a plot: each flash and draw sorted once into the
// first band it can reach and kept while the bands walk down across it, its
// set-up done once, every stamp ORed in as a shifted block of bits and
// every fill and span as whole runs of bits, and several bands rastered at
// once, each by a thread of its own into bits of its own: the dots the
// features cover, which are marked dots in a positive plot and clear ones
// in a negative plot, dot for dot as the literal band walk leaves them.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gerber/plot_lists.h"
#include "raster/band.h"
#include "raster/coverage.h"
#include "raster/draw_geometry.h"

namespace raster {

// The threads a plot rasters with; 0 for the machine's choice.
extern unsigned raster_threads;

// An aperture bitmap as runs of set dots, row by row, and as a block of
// bits from the first column any run reaches, for coverage::set_block.
struct aperture_runs {
    struct run {
        std::int16_t first, last;  // bitmap columns
    };
    std::vector<std::uint32_t> row_start;  // rows + 1 entries into runs
    std::vector<run> runs;
    std::int16_t rows = 0;
    std::int16_t first = 0, last = -1;  // the columns any run reaches
    std::vector<std::uint64_t> block;   // rows words a column
};

aperture_runs runs_of(const apertures::aperture_rec& aperture);

class indexed_raster {
public:
    // From the plot lists and the band geometry of the last set-up.
    explicit indexed_raster(std::int32_t bands);
    ~indexed_raster();  // waits for the bands being rastered
    indexed_raster(const indexed_raster&) = delete;
    indexed_raster& operator=(const indexed_raster&) = delete;

    // How many bands can be in hand at once: band k may be started once
    // nothing reads band k - in_hand() any more.
    int in_hand() const { return static_cast<int>(jobs_.size()); }

    // Starts band k, its line 0 at plot Y `base_y`; bands are started in
    // order, 0 first.
    void start(std::int32_t k, int base_y);
    // Waits until band k is rastered: where its features lie.
    const coverage& finished(std::int32_t k);
    // The picture's text of band k, once rastered, into `out`
    // (picture_bytes() long), the lines shared with raster threads that
    // have nothing else to do: the picture waits on this.
    void write_picture(std::int32_t k, const coverage::text_table& text, char* out);

private:
    struct stamp {
        int c0;        // line byte of bitmap column 0
        int y_bottom;  // plot Y of bitmap row 0
        const aperture_runs* runs;
    };
    // What a draw's set-up reads of it, copied as the draws are sorted: the
    // set-up then reads them in band order, not all over the heap.
    struct draw_copy {
        std::int16_t width, x1, y1, x2, y2;
        std::int16_t d_code;
    };
    // What rastering a draw reads, side by side in band order, so that the
    // threads do not chase the list.
    struct draw_item {
        const aperture_runs* runs;         // of its aperture; null: no end stamps
        std::array<int, 2> c0, y_bottom;  // of its end stamps
        draw_geometry g;
    };
    struct reach {
        int y_top, y_bottom;  // no dot of the feature lies outside
    };
    struct band_job {
        std::int32_t k = -1;
        int base = 0;
        std::vector<std::uint32_t> flashes, draws;  // into flashes_ and draws_
        coverage dots;
        bool done = false;
    };
    // Part `part` of a piece of work cut into parts, for a raster thread
    // that has nothing else to do.
    struct chore {
        const std::function<void(std::size_t)>* work;
        std::size_t part;
        std::size_t* unfinished;    // parts of the work not yet done
        std::exception_ptr* failed;  // the first a part threw
    };

    // The stamp of `aperture` centred on (x, y); no runs when it has no bitmap.
    stamp stamp_at(std::int16_t x, std::int16_t y, const apertures::aperture_rec& aperture) const;
    reach draw_reach(const gerber::draw_rec& d) const;
    void sort_lists();
    void stop();  // the threads, once their chores and bands are done
    bool hand_over(band_job& job);
    bool set_up(std::int32_t k);
    void work();
    // work(0) to work(parts - 1), parts 1 on as chores; returns when all are done.
    void side_by_side(std::size_t parts, const std::function<void(std::size_t)>& work);
    // Runs the queued chores; lock_ held on entry and on return.
    void run_chores(std::unique_lock<std::mutex>& hold);
    void rasterize(band_job& job) const;
    void write_stamp(const stamp& s, int base, coverage& dots) const;
    void write_draw(std::uint32_t i, int base, coverage& dots) const;

    std::int32_t bands_;
    std::array<std::unique_ptr<aperture_runs>, apertures::aperture_count> runs_;
    // Features by the first band they reach: those of band k stand from
    // first_[k] to first_[k + 1]; last_ is the last band each reaches.
    std::unique_ptr<stamp[]> flashes_;
    std::vector<std::uint32_t> first_flash_;
    std::unique_ptr<std::int32_t[]> last_flash_;
    std::unique_ptr<draw_copy[]> draw_copies_;
    std::vector<std::uint32_t> first_draw_;
    std::unique_ptr<std::int32_t[]> last_draw_;
    // The set-up of each draw above, made by the thread that rasters the
    // first band it reaches, which then waits until every earlier band's
    // are made.
    std::unique_ptr<draw_item[]> draws_;
    std::int32_t set_up_bands_ = 0;  // bands whose features are all set up
    std::vector<bool> set_up_;       // by band
    std::int32_t handed_over_ = 0;  // bands that have their features
    std::vector<std::uint32_t> active_flashes_, active_draws_;  // in reach of the band last handed over

    std::vector<band_job> jobs_;  // band k is rastered by jobs_[k % in_hand()]

    std::mutex lock_;
    std::condition_variable queued_;   // a job or a chore came, or the threads are to stop
    std::condition_variable changed_;  // a job, a chore or a band's set-up is done
    std::deque<band_job*> queue_;
    std::deque<chore> chores_;  // taken before any band job
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace raster
