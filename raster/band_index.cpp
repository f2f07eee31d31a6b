#include "raster/band_index.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace raster {

placed_stamp stamp_at(int x, int y, const aperture_runs* runs, const band_frame& frame)
{
    if (!runs)
        return {0, 0, nullptr};
    return {(x - frame.x_offset) - runs->centre_col, y + runs->centre_row - runs->rows + 1, runs};
}

namespace {

// The bands from the first whose lines reach down to y_top to the first
// whose base lies at y_bottom or below; first = `bands` when none is reached.
struct band_span {
    std::int32_t first, last;
};

// Inlined into both passes over each list, whose records each ask it once.
[[gnu::always_inline]] inline band_span bands_reached(int y_top, int y_bottom, const band_frame& frame)
{
    const int mpb = frame.mils_per_band, y_offset = frame.y_offset, bands = frame.bands;
    auto bands_below = [mpb, y_offset](int y) {  // how many band bases lie above y
        const int above = y_offset - y;
        return above > 0 ? (above + mpb - 1) / mpb : 0;
    };
    const std::int32_t first = bands_below(y_top);
    if ((first == 0 && y_bottom > y_offset + mpb - 1) || first >= bands)
        return {bands, bands};  // wholly above the first band, or below the last
    return {first, std::clamp(bands_below(y_bottom), first, bands - 1)};
}

// Conservative, and without the draw's set-up: the swept rectangle lies
// within the rounded half width of the ends, each end stamp within its own
// rows.
band_span draw_reach(const gerber::draw_rec& d, const aperture_runs* runs, const band_frame& frame)
{
    const int h = std::abs(d.width) / 2 + 2;  // more than the rounded half width
    const int up = std::max(h, runs ? int{runs->centre_row} : 0);
    const int down = std::max(h, runs ? runs->rows - 1 - runs->centre_row : 0);
    return bands_reached(std::max(d.y1, d.y2) + up, std::min(d.y1, d.y2) - down, frame);
}

// What a record is placed as, in which bands, and of which of a few kinds.
template <class Item>
struct placed {
    Item item;
    band_span reached;
    std::size_t kind;
};

// What `place` makes of each record, sorted by the first band it reaches,
// by kind within a band and in list order within a kind. The list is cut
// into a few parts walked side by side, twice: each part counts its
// records by band and kind, then places them after those of the parts
// before. The sorted arrays are left uninitialised until written: clearing
// them first would cost as much as the sort.
template <class Rec, class Item, class Place>
by_band<Item> bucket(const Rec* head, std::int32_t bands, std::size_t kinds, Place place, task_pool& pool)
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

    const auto band_slots = static_cast<std::size_t>(bands) + 1;  // and one for the records that reach none
    const std::size_t width = band_slots * kinds;
    auto slot = [kinds](const placed<Item>& r) { return static_cast<std::size_t>(r.reached.first) * kinds + r.kind; };
    std::vector<std::uint32_t> next(parts * width, 0);  // part p's count, then its next place, of each band and kind
    pool.side_by_side(parts, [&](std::size_t p) {
        for (const Rec* r = starts[p]; r != starts[p + 1]; r = r->next)
            ++next[p * width + slot(place(*r))];
    });
    by_band<Item> sorted;
    sorted.first.assign(band_slots + 1, 0);
    std::uint32_t at = 0;
    for (std::size_t k = 0; k < band_slots; ++k) {
        sorted.first[k] = at;
        for (std::size_t s = k * kinds; s < (k + 1) * kinds; ++s)
            for (std::size_t p = 0; p < parts; ++p)
                at += std::exchange(next[p * width + s], at);
    }
    sorted.first[band_slots] = at;

    sorted.items = std::make_unique_for_overwrite<Item[]>(records);
    sorted.last = std::make_unique_for_overwrite<std::int32_t[]>(records);
    pool.side_by_side(parts, [&](std::size_t p) {
        for (const Rec* r = starts[p]; r != starts[p + 1]; r = r->next) {
            const placed<Item> one = place(*r);
            const std::uint32_t to = next[p * width + slot(one)]++;
            sorted.items[to] = one.item;
            sorted.last[to] = one.reached.last;
        }
    });
    return sorted;
}

}  // namespace

// A flash's stamp is placed as it is sorted, a draw copied for its set-up.
// A band takes the features of a kind in a row, so that the processor
// foresees the branches each takes: a flash's kind is its aperture, which
// fixes its stamp's width; a draw's whether it lies along Y, along X, or
// neither, which fixes how its lines are filled.
band_index index_features(const gerber::flash_rec* flashes, const gerber::draw_rec* draws,
                          const aperture_shapes& shapes, const band_frame& frame, task_pool& pool)
{
    auto shape = [&](const apertures::aperture_rec& a) { return shapes[static_cast<std::size_t>(a.d_code)].get(); };
    // The apertures with a bitmap numbered from 0, so that the counts of a
    // band's kinds lie close together: a board uses few of the D-codes.
    std::array<std::size_t, apertures::aperture_count> flash_kind{};
    std::size_t flash_kinds = 1;
    for (std::size_t d = 0; d < shapes.size(); ++d)
        if (shapes[d])
            flash_kind[d] = flash_kinds++;
    band_index index;
    pool.side_by_side(2, [&](std::size_t list) {
        if (list == 0) {
            index.flashes = bucket<gerber::flash_rec, placed_stamp>(
                flashes, frame.bands, flash_kinds,
                [&](const gerber::flash_rec& f) {
                    const placed_stamp s = stamp_at(f.x, f.y, shape(*f.aperture), frame);
                    const std::size_t kind = flash_kind[static_cast<std::size_t>(f.aperture->d_code)];
                    if (!s.runs)
                        return placed<placed_stamp>{s, {frame.bands, frame.bands}, kind};  // stamps nothing
                    return placed<placed_stamp>{s, bands_reached(s.y_bottom + s.runs->rows - 1, s.y_bottom, frame),
                                                kind};
                },
                pool);
            return;
        }
        index.draws = bucket<gerber::draw_rec, draw_copy>(
            draws, frame.bands, 3,
            [&](const gerber::draw_rec& d) {
                const std::size_t kind = d.x1 == d.x2 ? 0 : d.y1 == d.y2 ? 1 : 2;  // along Y, along X, oblique
                return placed<draw_copy>{draw_copy{{d.width, d.x1, d.y1, d.x2, d.y2}, d.aperture->d_code},
                                         draw_reach(d, shape(*d.aperture), frame), kind};
            },
            pool);
    });
    return index;
}

}  // namespace raster
