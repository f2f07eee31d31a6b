// The fast way to raster a plot: each flash and draw sorted once into the
// first band it can reach and kept while the bands walk down across it, its
// set-up done once, every stamp ORed in as a shifted block of bits and
// every fill and span as whole runs of bits, and several bands rastered at
// once, each by a raster thread of its own into bits of its own: the dots
// the features cover, which are marked dots in a positive plot and clear
// ones in a negative plot, dot for dot as the literal band walk leaves them.
//
// Every call is the plot loop's. The raster threads read the plot job, and
// each writes only the band it rasters and the set-ups of the draws that
// first reach that band.
#pragma once

#include <optional>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "raster/band.h"
#include "raster/band_hand_over.h"
#include "raster/bit_raster.h"
#include "raster/coverage.h"
#include "raster/plot_job.h"
#include "raster/task_pool.h"

namespace raster {

// The threads a plot rasters with beside the plot loop's own, which then
// only orders the bands; none: the plot loop's own thread rasters each band
// as it starts it. Unset: the machine's choice.
extern std::optional<unsigned> raster_threads;

class indexed_raster {
public:
    // Gathers the plot job from the plot lists and the aperture table.
    indexed_raster(const band_frame& frame, bool negative);
    ~indexed_raster();  // waits for the bands being rastered
    indexed_raster(const indexed_raster&) = delete;
    indexed_raster& operator=(const indexed_raster&) = delete;

    // How many bands can be in hand at once: band k may be started once
    // nothing reads band k - in_hand() any more.
    int in_hand() const { return static_cast<int>(bands_.size()); }

    // Starts band k, its line 0 at plot Y `base_y`; bands are started in
    // order, 0 first.
    void start(std::int32_t k, int base_y);
    // Waits until band k is rastered and its picture text written: where
    // its features lie. Throws again what rastering it threw.
    const coverage& finished(std::int32_t k);
    // The picture's text of band k once finished, picture_bytes() long,
    // written by the raster thread that rastered it; it stays until band
    // k + in_hand() is started.
    std::string_view picture(std::int32_t k) const;

private:
    // A band in hand. k and base are the plot loop's, set before the band
    // is given out; the rest is its raster thread's until the ticket says
    // done, then the plot loop's again.
    struct band_job {
        std::int32_t k = -1;
        int base = 0;
        std::vector<std::uint32_t> flashes, draws;  // into the job's features
        coverage dots;
        // Its text, in a block made once and used band after band, so that
        // its pages stay mapped.
        std::unique_ptr<char[]> picture;
        task_pool::ticket ticket;
    };

    void raster_band(band_job& band);  // on a raster thread

    task_pool pool_;
    const plot_job job_;
    const coverage::text_table text_;  // of a dot the features cover and of one they do not
    // The set-up of each draw of the job, made by the raster thread of the
    // first band it reaches before that band's set_up_made(): later bands
    // read it only after theirs.
    std::unique_ptr<draw_item[]> draws_;
    band_hand_over hand_over_;
    std::vector<band_job> bands_;  // band k is rastered in bands_[k % in_hand()]
};

}  // namespace raster
