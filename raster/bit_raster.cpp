/*
 * Turns placed stamps and draws into set bits of one band, clipped to its lines and to the line
 * length. A draw is set up once, then written per band: its two end stamps go through write_stamp,
 * and its body follows as a plain rectangle or as three slabs of per-line spans.
 */
#include "raster/bit_raster.h"

#include <algorithm>
#include <cstddef>

namespace raster {

draw_item set_up_draw(const draw_copy& d, const aperture_shapes& shapes, const band_frame& frame)
{
    const aperture_runs* runs = shapes[static_cast<std::size_t>(d.d_code)].get();
    const placed_stamp one = stamp_at(d.ends.x1, d.ends.y1, runs, frame);
    const placed_stamp two = stamp_at(d.ends.x2, d.ends.y2, runs, frame);
    return {runs, {one.c0, two.c0}, {one.y_bottom, two.y_bottom}, geometry_of(d.ends, frame.x_offset)};
}

void write_stamp(const placed_stamp& s, int base, const band_frame& frame, coverage& dots)
{
    if (!s.runs)
        return;
    const aperture_runs& a = *s.runs;
    const int r0 = std::max(0, base - s.y_bottom);
    const int r1 = std::min<int>(a.rows - 1, base + frame.mils_per_band - 1 - s.y_bottom);
    const int length = frame.line_length;
    if (r0 > r1)
        return;
    // Judged by the columns that hold set dots, so blank margins may hang over the edge. The block
    // is stored by columns, so adding r0 skips that many rows in each of them while the stride
    // stays the full row count.
    if (s.c0 + a.first >= 0 && s.c0 + a.last < length) {  // nothing to clip
        dots.set_block(s.y_bottom + r0 - base, r1 - r0 + 1, s.c0 + a.first, s.c0 + a.last,
                       a.block.data() + r0, static_cast<std::size_t>(a.rows));
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        const int line = s.y_bottom + r - base;
        const auto row = static_cast<std::size_t>(r);
        for (std::uint32_t i = a.row_start[row]; i < a.row_start[row + 1]; ++i) {
            // With c0 at -3, a run over columns 0 to 5 becomes dots 0 to 2; a run wholly outside
            // ends up with first above last.
            const int first = std::max(s.c0 + a.runs[i].first, 0);
            const int last = std::min(s.c0 + a.runs[i].last, length - 1);
            if (first <= last)
                dots.set(line, first, last);
        }
    }
}

void write_draw(const draw_item& d, int base, const band_frame& frame, coverage& dots)
{
    const int top_y = base + frame.mils_per_band - 1;
    // A long draw reaches many more bands than its ends do.
    if (d.runs)
        for (std::size_t end = 0; end < 2; ++end)
            if (d.y_bottom[end] <= top_y && d.y_bottom[end] + d.runs->rows > base)
                write_stamp({d.c0[end], d.y_bottom[end], d.runs}, base, frame, dots);
    const draw_geometry& g = d.g;
    // Corner 0 is the highest and corner 3 the lowest. This test comes after the stamps because
    // they can reach bands that the body misses.
    if (g.k[3].y > top_y || g.k[0].y < base)
        return;
    if (g.axis_parallel) {
        const int first = std::max(g.x_min(), 0), last = std::min(g.x_max(), frame.line_length - 1);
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
        w.skip_to(top_y);  // a slab walks down the page
        if (w.done() || w.y() < base)
            continue;
        // The walk gathers each line's span; they are set together after.
        const int top_line = w.y() - base;
        const int lines = w.take_columns(top_line + 1, dots.span_firsts() + top_line, dots.span_lasts() + top_line);
        dots.set_spans(top_line - lines + 1, top_line);
    }
}

}  // namespace raster
