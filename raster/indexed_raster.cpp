#include "raster/indexed_raster.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "device/bands.h"
#include "raster/byte_runs.h"
#include "raster/picture.h"
#include "raster/stroke.h"

namespace raster {

unsigned raster_threads = 0;

aperture_runs runs_of(const apertures::aperture_rec& aperture)
{
    aperture_runs r;
    r.rows = aperture.rows;
    r.row_start.reserve(static_cast<std::size_t>(aperture.rows) + 1);
    for (int row = 0; row < aperture.rows; ++row) {
        r.row_start.push_back(static_cast<std::uint32_t>(r.runs.size()));
        for_each_run(aperture.bitmap + static_cast<std::ptrdiff_t>(row) * aperture.size1, aperture.size1,
                     [&](int first, int last) {
                         r.runs.push_back({static_cast<std::int16_t>(first), static_cast<std::int16_t>(last)});
                     });
    }
    r.row_start.push_back(static_cast<std::uint32_t>(r.runs.size()));
    if (!r.runs.empty()) {
        r.first = r.runs.front().first;
        r.last = r.runs.front().last;
    }
    for (const aperture_runs::run& run : r.runs) {
        r.first = std::min(r.first, run.first);
        r.last = std::max(r.last, run.last);
    }
    const auto rows = static_cast<std::size_t>(r.rows);
    const int words = (r.last - r.first + 1 + 63) / 64;
    r.block.assign(static_cast<std::size_t>(words + 2) * rows, 0);
    for (std::size_t row = 0; row < rows; ++row)
        for (std::uint32_t i = r.row_start[row]; i < r.row_start[row + 1]; ++i)
            for (int c = r.runs[i].first - r.first; c <= r.runs[i].last - r.first; ++c)
                r.block[static_cast<std::size_t>(c / 64 + 1) * rows + row] |= std::uint64_t{1} << (c % 64);
    return r;
}

namespace {

// The bands from the first whose lines reach down to y_top to the first
// whose base lies at y_bottom or below; first = `bands` when none is reached.
struct band_span {
    std::int32_t first, last;
};

band_span bands_reached(int y_top, int y_bottom, std::int32_t bands)
{
    const int mpb = device::mils_per_band;
    auto bands_below = [mpb](int y) {  // how many band bases lie above y
        const int above = device::y_offset - y;
        return above > 0 ? (above + mpb - 1) / mpb : 0;
    };
    const std::int32_t first = bands_below(y_top);
    if ((first == 0 && y_bottom > device::y_offset + mpb - 1) || first >= bands)
        return {bands, bands};  // wholly above the first band, or below the last
    return {first, std::clamp(bands_below(y_bottom), first, bands - 1)};
}

// What `place` makes of each record, sorted by the first band it reaches
// and in list order within a band. The list is cut into a few parts walked
// side by side (`spread(parts, walk)` walks them), twice: each part counts
// its records by first band, then places them after those of the parts
// before. The sorted arrays are left uninitialised until written: clearing
// them first would cost as much as the sort.
template <class Rec, class Item, class Place, class Spread>
void bucket(const Rec* head, std::int32_t bands, Place place, Spread spread, std::unique_ptr<Item[]>& sorted,
            std::vector<std::uint32_t>& first, std::unique_ptr<std::int32_t[]>& last)
{
    constexpr std::size_t most_parts = 4, least_part = 4096;
    std::vector<const Rec*> marks;  // every least_part-th record
    std::size_t records = 0;
    for (const Rec* r = head; r; r = r->next, ++records)
        if (records % least_part == 0)
            marks.push_back(r);
    const std::size_t parts = std::clamp<std::size_t>(marks.size(), 1, most_parts);
    std::vector<const Rec*> starts;  // of each part, then the end
    for (std::size_t p = 0; p < parts; ++p)
        starts.push_back(marks.empty() ? nullptr : marks[p * marks.size() / parts]);
    starts.push_back(nullptr);

    const auto width = static_cast<std::size_t>(bands) + 1;  // and one for the records that reach none
    std::vector<std::uint32_t> next(parts * width, 0);       // part p's count, then its next place, of each band
    spread(parts, [&](std::size_t p) {
        for (const Rec* r = starts[p]; r != starts[p + 1]; r = r->next)
            ++next[p * width + static_cast<std::size_t>(place(*r).second.first)];
    });
    first.assign(width + 1, 0);
    std::uint32_t at = 0;
    for (std::size_t k = 0; k < width; ++k) {
        first[k] = at;
        for (std::size_t p = 0; p < parts; ++p)
            at += std::exchange(next[p * width + k], at);
    }
    first[width] = at;

    sorted = std::make_unique_for_overwrite<Item[]>(records);
    last = std::make_unique_for_overwrite<std::int32_t[]>(records);
    spread(parts, [&](std::size_t p) {
        for (const Rec* r = starts[p]; r != starts[p + 1]; r = r->next) {
            const auto [item, reached] = place(*r);
            const std::uint32_t to = next[p * width + static_cast<std::size_t>(reached.first)]++;
            sorted[to] = item;
            last[to] = reached.last;
        }
    });
}

// The bands in hand, one bit a dot, take at most this.
constexpr std::size_t in_hand_bytes = 4u << 20;

unsigned thread_count()
{
    if (raster_threads)
        return raster_threads;
    // The sinks and the plot loop have threads of their own.
    return std::clamp(std::thread::hardware_concurrency(), 4u, 15u) - 3;
}

}  // namespace

indexed_raster::indexed_raster(std::int32_t bands)
    : bands_(bands)
{
    // Every aperture's runs up front: the threads only ever read them.
    for (const apertures::aperture_rec* a : apertures::aperture_table)
        if (a && a->bitmap)
            runs_[static_cast<std::size_t>(a->d_code)] = std::make_unique<aperture_runs>(runs_of(*a));
    set_up_.assign(static_cast<std::size_t>(bands_), false);

    // Three times as many bands in hand as there are threads, within the budget,
    // so that a slow band holds none of them up. The threads sort the lists
    // before their first band.
    const std::size_t band_bits = static_cast<std::size_t>(device::mils_per_band) *
                                  ((static_cast<std::size_t>(device::plot_line_length) + 63) / 64 * 8);
    const unsigned threads = thread_count();
    const std::size_t in_hand = std::clamp<std::size_t>(in_hand_bytes / band_bits, 2, 3 * threads);
    jobs_.resize(in_hand);
    const auto workers = std::min<std::size_t>(threads, in_hand);
    for (std::size_t t = 0; t < workers; ++t)
        threads_.emplace_back(&indexed_raster::work, this);

    try {
        sort_lists();
    } catch (...) {
        stop();  // no destructor runs for a raster that was never made
        throw;
    }
}

// The two lists side by side, each in parts; a flash's stamp is placed as
// it is sorted, a draw copied for its set-up.
void indexed_raster::sort_lists()
{
    auto spread = [this](std::size_t parts, const std::function<void(std::size_t)>& walk) {
        side_by_side(parts, walk);
    };
    side_by_side(2, [&](std::size_t list) {
        if (list == 0) {
            bucket(gerber::flash_list.head, bands_,
                   [&](const gerber::flash_rec& f) {
                       const stamp s = stamp_at(f.x, f.y, *f.aperture);
                       if (!s.runs)
                           return std::pair{s, band_span{bands_, bands_}};  // stamps nothing
                       return std::pair{s, bands_reached(s.y_bottom + s.runs->rows - 1, s.y_bottom, bands_)};
                   },
                   spread, flashes_, first_flash_, last_flash_);
            return;
        }
        bucket(gerber::draw_list.head, bands_,
               [&](const gerber::draw_rec& d) {
                   const reach r = draw_reach(d);
                   return std::pair{draw_copy{d.width, d.x1, d.y1, d.x2, d.y2, d.aperture->d_code},
                                    bands_reached(r.y_top, r.y_bottom, bands_)};
               },
               spread, draw_copies_, first_draw_, last_draw_);
        draws_ = std::make_unique_for_overwrite<draw_item[]>(first_draw_.back());
    });
}

indexed_raster::~indexed_raster() { stop(); }

void indexed_raster::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    queued_.notify_all();
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

indexed_raster::stamp indexed_raster::stamp_at(std::int16_t x, std::int16_t y,
                                                const apertures::aperture_rec& aperture) const
{
    return {(x - device::x_offset) - aperture.centre_col, y + aperture.centre_row - aperture.rows + 1,
            runs_[static_cast<std::size_t>(aperture.d_code)].get()};
}

// Conservative, and without the draw's set-up: the swept rectangle lies
// within the rounded half width of the ends, each end stamp within its own
// rows.
indexed_raster::reach indexed_raster::draw_reach(const gerber::draw_rec& d) const
{
    const int h = std::abs(d.width) / 2 + 2;  // more than the rounded half width
    const apertures::aperture_rec& a = *d.aperture;
    const bool stamps = runs_[static_cast<std::size_t>(a.d_code)] != nullptr;
    const int up = std::max(h, stamps ? int{a.centre_row} : 0);
    const int down = std::max(h, stamps ? a.rows - 1 - a.centre_row : 0);
    return {std::max(d.y1, d.y2) + up, std::min(d.y1, d.y2) - down};
}

// The set-up of the draws whose first band is k, once; then
// the wait for those of the bands before, made by the threads that raster
// them. False when the raster is being stopped.
bool indexed_raster::set_up(std::int32_t k)
{
    const auto band = static_cast<std::size_t>(k);
    for (std::uint32_t i = first_draw_[band]; i < first_draw_[band + 1]; ++i) {
        const draw_copy& e = draw_copies_[i];
        apertures::aperture_rec& a = *apertures::aperture_table[static_cast<std::size_t>(e.d_code)];
        const stamp one = stamp_at(e.x1, e.y1, a), two = stamp_at(e.x2, e.y2, a);
        const gerber::draw_rec d{e.width, e.x1, e.x2, e.y1, e.y2, &a, nullptr};
        draws_[i] = {one.runs, {one.c0, two.c0}, {one.y_bottom, two.y_bottom}, geometry_of(d)};
    }
    std::unique_lock<std::mutex> hold(lock_);
    set_up_[band] = true;
    while (set_up_bands_ < bands_ && set_up_[static_cast<std::size_t>(set_up_bands_)])
        ++set_up_bands_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return set_up_bands_ > k || stopping_; });
    return set_up_bands_ > k;
}

void indexed_raster::start(std::int32_t k, int base_y)
{
    band_job& job = jobs_[static_cast<std::size_t>(k) % jobs_.size()];
    job.k = k;
    job.base = base_y;
    job.done = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(&job);
    }
    queued_.notify_one();
}

// The features whose first band this is join those still in reach; all go
// to the band, and those whose last band this is then leave. The bands take
// their turns in order, each on its own raster thread. False when the
// raster is being stopped.
bool indexed_raster::hand_over(band_job& job)
{
    const std::int32_t k = job.k;
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return handed_over_ == k || stopping_; });
        if (stopping_)
            return false;
    }
    const auto band = static_cast<std::size_t>(k);
    auto join_and_leave = [k](std::vector<std::uint32_t>& active, std::uint32_t from, std::uint32_t to,
                              const std::unique_ptr<std::int32_t[]>& last, std::vector<std::uint32_t>& items) {
        for (std::uint32_t i = from; i < to; ++i)
            active.push_back(i);
        items = active;
        std::erase_if(active, [&](std::uint32_t i) { return last[i] == k; });
    };
    join_and_leave(active_flashes_, first_flash_[band], first_flash_[band + 1], last_flash_, job.flashes);
    join_and_leave(active_draws_, first_draw_[band], first_draw_[band + 1], last_draw_, job.draws);
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++handed_over_;
    }
    changed_.notify_all();
    return true;
}

const coverage& indexed_raster::finished(std::int32_t k)
{
    const band_job& job = jobs_[static_cast<std::size_t>(k) % jobs_.size()];
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return job.done; });
    return job.dots;
}

void indexed_raster::write_picture(std::int32_t k, const coverage::text_table& text, char* out)
{
    const coverage& dots = finished(k);
    constexpr std::size_t strips = 4;
    const int lines = (device::mils_per_band + int{strips} - 1) / int{strips};
    side_by_side(strips, [&](std::size_t strip) {
        const int first = static_cast<int>(strip) * lines;
        if (first < device::mils_per_band)
            picture_lines(dots, text, first, std::min(first + lines, int{device::mils_per_band}) - 1, out);
    });
}

// A part that throws leaves the others to finish; the first exception is
// then thrown again here, once no chore refers to this frame any more.
void indexed_raster::side_by_side(std::size_t parts, const std::function<void(std::size_t)>& work)
{
    std::size_t unfinished = parts - 1;
    std::exception_ptr failed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t part = 1; part < parts; ++part)
            chores_.push_back({&work, part, &unfinished, &failed});
    }
    queued_.notify_all();
    std::exception_ptr mine;
    try {
        work(0);
    } catch (...) {
        mine = std::current_exception();
    }
    std::unique_lock<std::mutex> hold(lock_);
    run_chores(hold);
    changed_.wait(hold, [&] { return unfinished == 0; });
    if (mine || failed)
        std::rethrow_exception(mine ? mine : failed);
}

void indexed_raster::run_chores(std::unique_lock<std::mutex>& hold)
{
    while (!chores_.empty()) {
        const chore c = chores_.front();
        chores_.pop_front();
        hold.unlock();
        std::exception_ptr thrown;
        try {
            (*c.work)(c.part);
        } catch (...) {
            thrown = std::current_exception();
        }
        hold.lock();
        if (thrown && !*c.failed)
            *c.failed = thrown;
        if (--*c.unfinished == 0)
            changed_.notify_all();
    }
}

void indexed_raster::work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        queued_.wait(hold, [&] { return stopping_ || !queue_.empty() || !chores_.empty(); });
        if (stopping_)
            return;
        if (!chores_.empty()) {
            run_chores(hold);
            continue;
        }
        band_job* job = queue_.front();
        queue_.pop_front();
        hold.unlock();
        if (hand_over(*job) && set_up(job->k))
            rasterize(*job);
        hold.lock();
        job->done = true;
        changed_.notify_all();
    }
}

void indexed_raster::rasterize(band_job& job) const
{
    job.dots.reset(device::mils_per_band, device::plot_line_length);
    for (std::uint32_t i : job.flashes)
        write_stamp(flashes_[i], job.base, job.dots);
    for (std::uint32_t i : job.draws)
        write_draw(i, job.base, job.dots);
}

void indexed_raster::write_stamp(const stamp& s, int base, coverage& dots) const
{
    if (!s.runs)
        return;
    const aperture_runs& a = *s.runs;
    const int r0 = std::max(0, base - s.y_bottom);
    const int r1 = std::min<int>(a.rows - 1, base + device::mils_per_band - 1 - s.y_bottom);
    const int length = device::plot_line_length;
    if (r0 > r1)
        return;
    if (s.c0 + a.first >= 0 && s.c0 + a.last < length) {  // nothing to clip
        dots.set_block(s.y_bottom + r0 - base, r1 - r0 + 1, s.c0 + a.first, s.c0 + a.last,
                       a.block.data() + r0, static_cast<std::size_t>(a.rows));
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        const int line = s.y_bottom + r - base;
        const auto row = static_cast<std::size_t>(r);
        for (std::uint32_t i = a.row_start[row]; i < a.row_start[row + 1]; ++i) {
            const int first = std::max(s.c0 + a.runs[i].first, 0);
            const int last = std::min(s.c0 + a.runs[i].last, length - 1);
            if (first <= last)
                dots.set(line, first, last);
        }
    }
}

void indexed_raster::write_draw(std::uint32_t i, int base, coverage& dots) const
{
    const draw_item& d = draws_[i];
    for (std::size_t end = 0; end < 2; ++end)
        write_stamp({d.c0[end], d.y_bottom[end], d.runs}, base, dots);
    const draw_geometry& g = d.g;
    const int top_y = base + device::mils_per_band - 1;
    if (g.k[3].y > top_y || g.k[0].y < base)
        return;
    if (g.axis_parallel) {
        const int first = std::max(g.x_min(), 0), last = std::min(g.x_max(), device::plot_line_length - 1);
        if (first > last)
            return;
        dots.set_lines(std::max<int>(g.k[3].y, base) - base, std::min<int>(g.k[0].y, top_y) - base, first, last);
        return;
    }
    // Top, bottom and middle slab: from corner 1 to 2, 3 to 4 and 2 to 3.
    constexpr std::array<std::array<std::size_t, 2>, 3> from_to = {{{0, 1}, {2, 3}, {1, 2}}};
    for (int which = 0; which < 3; ++which) {
        const auto [from, to] = from_to[static_cast<std::size_t>(which)];
        if (g.k[to].y > top_y || g.k[from].y < base)
            continue;  // none of its lines in this band
        slab_walker w(g.slab(which));
        w.skip_to(top_y);
        for (; !w.done() && w.y() >= base; w.advance_counted())
            if (auto bytes = span_bytes(w.xa(), w.xb()))
                dots.set(w.y() - base, bytes->first, bytes->second);
    }
}

}  // namespace raster
