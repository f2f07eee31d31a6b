#include "raster/indexed_raster.h"

#include <algorithm>
#include <cstring>

#include "device/bands.h"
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
        const std::uint8_t* dots = aperture.bitmap + static_cast<std::ptrdiff_t>(row) * aperture.size1;
        for (int c = 0; c < aperture.size1;) {
            if (!dots[c]) {
                ++c;
                continue;
            }
            int last = c;
            while (last + 1 < aperture.size1 && dots[last + 1])
                ++last;
            r.runs.push_back({static_cast<std::int16_t>(c), static_cast<std::int16_t>(last)});
            c = last + 1;
        }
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
    : bands_(bands), ink_(shell::plot_options.negative ? 0 : 1)
{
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

const aperture_runs* indexed_raster::runs_for(const apertures::aperture_rec& aperture)
{
    if (!aperture.bitmap)
        return nullptr;
    auto& slot = runs_[static_cast<std::size_t>(aperture.d_code)];
    if (!slot)
        slot = std::make_unique<aperture_runs>(runs_of(aperture));
    return slot.get();
}

indexed_raster::stamp indexed_raster::stamp_at(std::int16_t x, std::int16_t y, const apertures::aperture_rec& aperture)
{
    return {(x - device::x_offset) - aperture.centre_col, y + aperture.centre_row - aperture.rows + 1,
            runs_for(aperture)};
}

void indexed_raster::fill(int line, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, device::plot_line_length - 1);
    if (first <= last)
        std::memset(current_line(line) + first, ink_, static_cast<std::size_t>(last - first + 1));
}

void indexed_raster::write_stamp(const stamp& s)
{
    if (!s.runs)
        return;
    const int r0 = std::max(0, base_ - s.y_bottom);
    const int r1 = std::min<int>(s.runs->rows - 1, base_ + device::mils_per_band - 1 - s.y_bottom);
    for (int r = r0; r <= r1; ++r) {
        const int line = s.y_bottom + r - base_;
        const auto row = static_cast<std::size_t>(r);
        for (std::uint32_t i = s.runs->row_start[row]; i < s.runs->row_start[row + 1]; ++i)
            fill(line, s.c0 + s.runs->runs[i].first, s.c0 + s.runs->runs[i].last);
    }
}

void indexed_raster::write_rect(const draw_geometry& g)
{
    const int bottom = std::max(g.k[3].y - base_, 0);
    const int top = std::min(g.k[0].y - base_, device::mils_per_band - 1);
    for (int line = bottom; line <= top; ++line)
        fill(line, g.x_min, g.x_max);
}

void indexed_raster::write_slab(slab_walker& w)
{
    const int top_y = base_ + device::mils_per_band - 1;
    while (!w.done() && w.y() > top_y)
        w.advance();
    for (; !w.done() && w.y() >= base_; w.advance())
        if (auto bytes = span_bytes(w.xa(), w.xb()))
            std::memset(current_line(w.y() - base_) + bytes->first, ink_,
                        static_cast<std::size_t>(bytes->second - bytes->first + 1));
}

indexed_raster::active_draw indexed_raster::activate(const gerber::draw_rec& draw)
{
    active_draw a{};
    a.ends = {stamp_at(draw.x1, draw.y1, *draw.aperture), stamp_at(draw.x2, draw.y2, *draw.aperture)};
    a.g = geometry_of(draw);
    if (!a.g.axis_parallel)
        for (std::size_t i = 0; i < a.slabs.size(); ++i)
            a.slabs[i] = slab_walker(a.g.slabs[i]);
    a.y_bottom = a.g.k[3].y;
    for (const stamp& s : a.ends)
        if (s.runs)
            a.y_bottom = std::min(a.y_bottom, s.y_bottom);
    return a;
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
    for (std::uint32_t i = first_draw_[band]; i < first_draw_[band + 1]; ++i)
        active_draws_.push_back(activate(*draws_[i]));

    // A feature whose lowest dot lies in this band or above reaches no later band.
    for (std::size_t i = 0; i < active_flashes_.size();) {
        write_stamp(active_flashes_[i].at);
        if (active_flashes_[i].y_bottom >= base_) {
            active_flashes_[i] = active_flashes_.back();
            active_flashes_.pop_back();
        } else {
            ++i;
        }
    }
    for (std::size_t i = 0; i < active_draws_.size();) {
        active_draw& d = active_draws_[i];
        write_stamp(d.ends[0]);
        write_stamp(d.ends[1]);
        if (d.g.axis_parallel)
            write_rect(d.g);
        else
            for (slab_walker& w : d.slabs)
                write_slab(w);
        if (d.y_bottom >= base_) {
            d = active_draws_.back();
            active_draws_.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace raster
