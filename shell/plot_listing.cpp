#include "shell/plot_listing.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "gerber/plot_lists.h"
#include "platform/console.h"
#include "platform/processors.h"
#include "platform/services.h"
#include "platform/stopped_threads.h"
#include "shell/options.h"

namespace shell {

unsigned listing_threads = 0;
bool listing_beside_plot = false;

namespace {

// Lines of one list, from its first record on; a block of the listing.
struct listing_run {
    const gerber::flash_rec* flash = nullptr;  // or
    const gerber::draw_rec* draw = nullptr;
    std::size_t count = 0;
};

constexpr std::size_t run_lines = 8192;
// "Flash " and five fields, each of at most max_int_text characters.
constexpr std::size_t longest_line = 8 + 5 * platform::max_int_text;

template <class Rec>
void add_runs(const Rec* rec, std::vector<listing_run>& runs, const Rec* listing_run::*first)
{
    for (std::size_t n = 0; rec; rec = rec->next, ++n) {
        if (n % run_lines == 0) {
            runs.emplace_back();
            runs.back().*first = rec;
        }
        ++runs.back().count;
    }
}

// The runs the lists' counts give, without walking them: no fewer than
// runs_of_lists() finds, as every record is counted.
std::size_t runs_counted()
{
    const gerber::counters& c = gerber::plot_counters;
    auto runs = [](std::int64_t records) { return static_cast<std::size_t>((records + run_lines - 1) / run_lines); };
    return runs(c.flashes) + runs(std::int64_t{c.point_draws} + c.vertical_draws + c.horizontal_draws + c.diagonal_draws);
}

std::vector<listing_run> runs_of_lists()
{
    std::vector<listing_run> runs;
    add_runs(gerber::flash_list.head, runs, &listing_run::flash);
    add_runs(gerber::draw_list.head, runs, &listing_run::draw);
    return runs;
}

char* put_text(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// The run's lines at `out`; their length.
std::size_t write_run(const listing_run& run, char* out)
{
    using platform::put_int;
    char* at = out;
    const gerber::flash_rec* flash = run.flash;
    const gerber::draw_rec* draw = run.draw;
    for (std::size_t i = 0; i < run.count; ++i) {
        if (flash) {
            at = put_text(at, "Flash ");
            at = put_int(at, flash->x, 7);
            at = put_int(at, flash->y, 7);
            at = put_int(at, flash->aperture->size1, 5);
            flash = flash->next;
        } else {
            at = put_text(at, "Draw");
            at = put_int(at, draw->x1, 7);
            at = put_int(at, draw->y1, 7);
            at = put_int(at, draw->x2, 7);
            at = put_int(at, draw->y2, 7);
            at = put_int(at, draw->width, 5);
            draw = draw->next;
        }
        *at++ = '\n';
    }
    return static_cast<std::size_t>(at - out);
}

std::unique_ptr<char[]> run_buffer() { return std::make_unique_for_overwrite<char[]>(run_lines * longest_line); }

// Threads write the runs into a ring of blocks, each run once the block it
// goes into has been handed on; the thread that calls hand_on() hands the
// blocks to the console in order. The lists are only read while this lives.
class listing_makers {
public:
    listing_makers(const std::vector<listing_run>& runs, unsigned threads) : runs_(runs), blocks_(2 * threads)
    {
        for (block& b : blocks_)
            b.text = run_buffer();
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back(&listing_makers::make, this);
    }
    // A console that throws (a stop) leaves here too: the threads stop.
    ~listing_makers()
    {
        platform::stop_and_join(lock_, stopping_, room_, threads_);
    }
    listing_makers(const listing_makers&) = delete;
    listing_makers& operator=(const listing_makers&) = delete;

    void hand_on(platform::console& console)
    {
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            const block& b = blocks_[i % blocks_.size()];
            {
                std::unique_lock<std::mutex> hold(lock_);
                made_.wait(hold, [&] { return b.run == i; });
            }
            console.write_lines({b.text.get(), b.bytes});
            {
                std::lock_guard<std::mutex> hold(lock_);
                handed_on_ = i + 1;
            }
            room_.notify_all();
        }
    }

private:
    static constexpr std::size_t none = ~std::size_t{0};
    struct block {
        std::unique_ptr<char[]> text;
        std::size_t bytes = 0;   // written by the thread making it, before `run` is set
        std::size_t run = none;  // under lock_: the run it holds, once made
    };

    void make()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            room_.wait(hold, [&] { return stopping_ || next_ == runs_.size() || next_ < handed_on_ + blocks_.size(); });
            if (stopping_ || next_ == runs_.size())
                return;
            const std::size_t i = next_++;
            block& b = blocks_[i % blocks_.size()];
            hold.unlock();
            b.bytes = write_run(runs_[i], b.text.get());
            hold.lock();
            b.run = i;
            made_.notify_all();
        }
    }

    const std::vector<listing_run>& runs_;
    std::vector<block> blocks_;
    std::mutex lock_;
    std::condition_variable room_;  // a block handed on, or the end
    std::condition_variable made_;  // a block made
    std::size_t next_ = 0;          // under lock_: the next run to make
    std::size_t handed_on_ = 0;     // under lock_: the runs the console has
    bool stopping_ = false;         // under lock_
    std::vector<std::thread> threads_;
};

unsigned threads_for(std::size_t runs)
{
    const unsigned wanted = listing_threads ? listing_threads : std::min(platform::usable_processors(), 4u);
    return static_cast<unsigned>(std::min<std::size_t>(wanted, runs));
}

// The runs on `console`, made on `threads` threads when more than one.
void list_runs(const std::vector<listing_run>& runs, unsigned threads, platform::console& console)
{
    if (threads <= 1) {
        const std::unique_ptr<char[]> text = run_buffer();
        for (const listing_run& run : runs)
            console.write_lines({text.get(), write_run(run, text.get())});
        return;
    }
    listing_makers makers(runs, threads);
    makers.hand_on(console);
}

}  // namespace

void list_plot_lists()
{
    const std::vector<listing_run> runs = runs_of_lists();
    list_runs(runs, threads_for(runs.size()), platform::con());
}

void list_after_load()
{
    if (listing_beside_plot)
        listing_left = true;
    else
        list_plot_lists();
}

void list_left_listing()
{
    if (!listing_left)
        return;
    listing_left = false;
    list_plot_lists();
}

// The lists are only read, by the plot too, until finish() joins the
// threads. The runs are found on the hand-on thread too, so that the plot
// need not wait for a walk of the lists.
struct listing_beside::running {
    running(unsigned threads, platform::console& console)
        : hand_on([this, threads, &console] {
              try {
                  const std::vector<listing_run> runs = runs_of_lists();
                  listing_makers makers(runs, threads);
                  makers.hand_on(console);
              } catch (...) {
                  failed = std::current_exception();
              }
          })
    {
    }
    ~running()
    {
        if (hand_on.joinable())
            hand_on.join();
    }
    running(const running&) = delete;
    running& operator=(const running&) = delete;

    std::exception_ptr failed;  // the hand-on thread's until it is joined
    std::thread hand_on;        // last: it starts once the rest is made
};

listing_beside::listing_beside()
{
    if (!listing_left)
        return;
    listing_left = false;
    const unsigned threads = threads_for(runs_counted());
    if (threads <= 1) {  // no processor to spare: the listing goes first, as a load's would
        list_plot_lists();
        return;
    }
    console_ = &platform::con();
    listing_ = std::make_unique<running>(threads, *console_);
    platform::installed().con = &held_;
}

listing_beside::~listing_beside()
{
    try {
        finish();
    } catch (...) {  // the plot's own failure, on its way out, is the one to report
    }
}

void listing_beside::finish()
{
    if (!listing_)
        return;
    listing_->hand_on.join();
    const std::exception_ptr failed = listing_->failed;
    listing_.reset();
    platform::installed().con = console_;
    console_->write_text(held_.text());
    held_.clear();
    if (failed)
        std::rethrow_exception(failed);
}

}  // namespace shell
