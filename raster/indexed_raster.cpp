#include "raster/indexed_raster.h"

#include <algorithm>
#include <cstring>

#include "device/bands.h"
#include "raster/byte_runs.h"
#include "raster/band.h"
#include "raster/stroke.h"
#include "shell/options.h"

namespace raster {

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
    return r;
}

namespace {

// The first band whose lines reach down to y_top; `bands` when none does.
std::int32_t first_band(int y_top, int y_bottom, std::int32_t bands)
{
    const int mpb = device::mils_per_band;
    const int above = device::y_offset - y_top;  // how far below the first band's base y_top lies
    std::int32_t k = above > 0 ? (above + mpb - 1) / mpb : 0;
    if (k == 0 && y_bottom > device::y_offset + mpb - 1)
        return bands;  // wholly above the first band
    return std::min(k, bands);
}

// Sorts `items` by their first band, keeping list order within a band.
template <class Rec, class Band>
void bucket(const Rec* head, std::int32_t bands, Band band_of, std::vector<const Rec*>& sorted,
            std::vector<std::uint32_t>& first)
{
    std::vector<std::int32_t> band;
    first.assign(static_cast<std::size_t>(bands) + 2, 0);
    for (const Rec* r = head; r; r = r->next) {
        band.push_back(band_of(*r));
        ++first[static_cast<std::size_t>(band.back()) + 1];
    }
    for (std::size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    sorted.assign(band.size(), nullptr);
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    std::size_t i = 0;
    for (const Rec* r = head; r; r = r->next)
        sorted[next[static_cast<std::size_t>(band[i++])]++] = r;
}

}  // namespace

indexed_raster::indexed_raster(std::int32_t bands)
    : bands_(bands), ink_(shell::plot_options.negative ? 0 : 1), pool_(strip_pool::default_threads())
{
    // Every aperture's runs up front: the threads only ever read them.
    for (const apertures::aperture_rec* a : apertures::aperture_table)
        if (a && a->bitmap)
            runs_[static_cast<std::size_t>(a->d_code)] = std::make_unique<aperture_runs>(runs_of(*a));
    bucket(gerber::flash_list.head, bands_,
           [&](const gerber::flash_rec& f) {
               stamp s = stamp_at(f.x, f.y, *f.aperture);
               if (!s.runs)
                   return bands_;
               return first_band(s.y_bottom + s.runs->rows - 1, s.y_bottom, bands_);
           },
           flashes_, first_flash_);
    bucket(gerber::draw_list.head, bands_,
           [&](const gerber::draw_rec& d) {
               // Conservative: the swept rectangle lies within h + 1 of the
               // ends, each end stamp within its own rows.
               const int h = round_even(d.width / 2.0) + 1;
               const apertures::aperture_rec& a = *d.aperture;
               const int up = std::max(h, a.bitmap ? int{a.centre_row} : 0);
               const int down = std::max(h, a.bitmap ? a.rows - 1 - a.centre_row : 0);
               return first_band(std::max(d.y1, d.y2) + up, std::min(d.y1, d.y2) - down, bands_);
           },
           draws_, first_draw_);
}

indexed_raster::stamp indexed_raster::stamp_at(std::int16_t x, std::int16_t y,
                                                const apertures::aperture_rec& aperture) const
{
    return {(x - device::x_offset) - aperture.centre_col, y + aperture.centre_row - aperture.rows + 1,
            runs_[static_cast<std::size_t>(aperture.d_code)].get()};
}

namespace {

// Most runs are a few dozen bytes: eight-byte stores (the last one may
// overlap the one before) beat a call of memset.
inline void put_run(std::uint8_t* line, int first, int last, std::uint8_t ink)
{
    std::uint8_t* out = line + first;
    const auto n = static_cast<std::size_t>(last - first + 1);
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = ink;
        return;
    }
    if (n > 256) {
        std::memset(out, ink, n);
        return;
    }
    const std::uint64_t eight = 0x0101010101010101u * ink;
    for (std::size_t i = 0; i + 8 < n; i += 8)
        std::memcpy(out + i, &eight, 8);
    std::memcpy(out + n - 8, &eight, 8);
}

}  // namespace

void indexed_raster::fill(int line, int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, device::plot_line_length - 1);
    if (first <= last)
        put_run(current_line(line), first, last, ink_);
}

void indexed_raster::write_stamp(const stamp& s, int first, int last) const
{
    if (!s.runs)
        return;
    const int r0 = std::max(0, base_ + first - s.y_bottom);
    const int r1 = std::min<int>(s.runs->rows - 1, base_ + last - s.y_bottom);
    for (int r = r0; r <= r1; ++r) {
        const int line = s.y_bottom + r - base_;
        const auto row = static_cast<std::size_t>(r);
        for (std::uint32_t i = s.runs->row_start[row]; i < s.runs->row_start[row + 1]; ++i)
            fill(line, s.c0 + s.runs->runs[i].first, s.c0 + s.runs->runs[i].last);
    }
}

void indexed_raster::write_rect(const draw_geometry& g, int first, int last) const
{
    const int bottom = std::max(g.k[3].y - base_, first);
    const int top = std::min(g.k[0].y - base_, last);
    for (int line = bottom; line <= top; ++line)
        fill(line, g.x_min(), g.x_max());
}

void indexed_raster::collect_spans(slab_walker& w, std::vector<std::vector<span>>& lines) const
{
    const int top_y = base_ + device::mils_per_band - 1;
    while (!w.done() && w.y() > top_y)
        w.advance();
    for (; !w.done() && w.y() >= base_; w.advance())
        if (auto bytes = span_bytes(w.xa(), w.xb()))
            lines[static_cast<std::size_t>(w.y() - base_)].push_back({bytes->first, bytes->second});
}

void indexed_raster::write_lines(int first, int last) const
{
    const std::uint8_t background = shell::plot_options.negative ? 0xFF : 0x00;
    for (int line = first; line <= last; ++line)
        std::memset(current_line(line), background, static_cast<std::size_t>(device::plot_line_length));
    for (const active_flash& f : active_flashes_)
        write_stamp(f.at, first, last);
    for (const active_draw& d : active_draws_) {
        write_stamp(d.ends[0], first, last);
        write_stamp(d.ends[1], first, last);
        if (d.g.axis_parallel)
            write_rect(d.g, first, last);
    }
    for (const auto& strip : spans_)
        for (int line = first; line <= last; ++line)
            for (const span& s : strip[static_cast<std::size_t>(line)])
                put_run(current_line(line), s.first, s.last, ink_);
}

indexed_raster::active_draw indexed_raster::activate(const gerber::draw_rec& draw) const
{
    active_draw a{};
    a.ends = {stamp_at(draw.x1, draw.y1, *draw.aperture), stamp_at(draw.x2, draw.y2, *draw.aperture)};
    a.g = geometry_of(draw);
    if (!a.g.axis_parallel)
        for (std::size_t i = 0; i < a.slabs.size(); ++i)
            a.slabs[i] = slab_walker(a.g.slab(static_cast<int>(i)));
    a.y_bottom = a.g.k[3].y;
    for (const stamp& s : a.ends)
        if (s.runs)
            a.y_bottom = std::min(a.y_bottom, s.y_bottom);
    return a;
}

// Erases the features whose lowest dot lies in this band or above: no later
// band reaches them.
template <class Active>
void drop_finished(std::vector<Active>& active, int base)
{
    for (std::size_t i = 0; i < active.size();) {
        if (active[i].y_bottom >= base) {
            active[i] = active.back();
            active.pop_back();
        } else {
            ++i;
        }
    }
}

void indexed_raster::rasterize(std::int32_t k)
{
    base_ = band_base_y;
    const auto band = static_cast<std::size_t>(k);
    for (std::uint32_t i = first_flash_[band]; i < first_flash_[band + 1]; ++i) {
        const gerber::flash_rec& f = *flashes_[i];
        stamp s = stamp_at(f.x, f.y, *f.aperture);
        active_flashes_.push_back({s, s.y_bottom});
    }
    const std::size_t before = active_draws_.size();
    active_draws_.resize(before + (first_draw_[band + 1] - first_draw_[band]));

    // The draws that start here are set up, and the slabs stepped, by strips
    // of draws; the lines are written by strips of lines. No two threads
    // touch the same draw or the same line.
    spans_.resize(pool_.strips());
    for (auto& strip : spans_) {
        strip.resize(static_cast<std::size_t>(device::mils_per_band));
        for (auto& line : strip)
            line.clear();
    }
    pool_.for_strips(static_cast<int>(active_draws_.size()), [&](unsigned strip, int first, int last) {
        for (auto i = static_cast<std::size_t>(first); i <= static_cast<std::size_t>(last); ++i) {
            active_draw& d = active_draws_[i];
            if (i >= before)
                d = activate(*draws_[first_draw_[band] + (i - before)]);
            if (!d.g.axis_parallel)
                for (slab_walker& w : d.slabs)
                    collect_spans(w, spans_[strip]);
        }
    });
    pool_.for_strips(device::mils_per_band, [this](unsigned, int first, int last) { write_lines(first, last); });

    drop_finished(active_flashes_, base_);
    drop_finished(active_draws_, base_);
}

}  // namespace raster
