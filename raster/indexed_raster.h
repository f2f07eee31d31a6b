// The fast way to raster a plot: each flash and draw sorted once into the
// first band it can reach, kept while the bands walk down across it, its
// set-up done once, and every stamp, fill and span written as whole runs of
// bytes. Bit 0 of every dot comes out as the literal band walk leaves it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gerber/plot_lists.h"
#include "raster/draw_geometry.h"
#include "raster/strip_pool.h"

namespace raster {

// An aperture bitmap as runs of set dots, row by row.
struct aperture_runs {
    struct run {
        std::int16_t first, last;  // bitmap columns
    };
    std::vector<std::uint32_t> row_start;  // rows + 1 entries into runs
    std::vector<run> runs;
    std::int16_t rows = 0;
};

aperture_runs runs_of(const apertures::aperture_rec& aperture);

class indexed_raster {
public:
    // From the plot lists and the band geometry of the last set-up.
    explicit indexed_raster(std::int32_t bands);
    // Band k (0 for the first) into the current band buffer at band_base_y,
    // cleared first.
    void rasterize(std::int32_t k);

private:
    struct stamp {
        int c0;        // line byte of bitmap column 0
        int y_bottom;  // plot Y of bitmap row 0
        const aperture_runs* runs;
    };
    struct active_flash {
        stamp at;
        int y_bottom;
    };
    struct active_draw {
        std::array<stamp, 2> ends;
        draw_geometry g;
        std::array<slab_walker, 3> slabs;
        int y_bottom;  // no dot of the draw lies lower
    };

    struct span {
        int first, last;
    };

    // The stamp of `aperture` centred on (x, y); no runs when it has no bitmap.
    stamp stamp_at(std::int16_t x, std::int16_t y, const apertures::aperture_rec& aperture) const;
    active_draw activate(const gerber::draw_rec& draw) const;
    // The spans of one slab that fall in this band, into `lines`.
    void collect_spans(slab_walker& w, std::vector<std::vector<span>>& lines) const;
    // Lines first to last of the band, cleared, then what every active
    // feature puts there.
    void write_lines(int first, int last) const;
    void write_stamp(const stamp& s, int first, int last) const;
    void write_rect(const draw_geometry& g, int first, int last) const;
    void fill(int line, int first, int last) const;

    std::int32_t bands_;
    int base_ = 0;  // plot Y of line 0 of the band being rastered
    std::uint8_t ink_;
    std::array<std::unique_ptr<aperture_runs>, apertures::aperture_count> runs_;
    // Features by the first band they reach: those of band k stand from
    // first_[k] to first_[k + 1].
    std::vector<const gerber::flash_rec*> flashes_;
    std::vector<std::uint32_t> first_flash_;
    std::vector<const gerber::draw_rec*> draws_;
    std::vector<std::uint32_t> first_draw_;
    std::vector<active_flash> active_flashes_;
    std::vector<active_draw> active_draws_;
    // The spans of this band by strip of draws, then by line.
    std::vector<std::vector<std::vector<span>>> spans_;
    strip_pool pool_;
};

}  // namespace raster
