// What one band hands on to the next while several bands are rastered at
// once, each on a raster thread of its own. The bands take their turns in
// band order at two steps: taking the features in reach, and the set-up of
// the draws that first reach the band, which later bands read. Called by the
// raster thread of band k with that k, and cancel() by the plot loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "raster/band_index.h"

namespace raster {

class band_hand_over {
public:
    explicit band_hand_over(const band_index& index, std::int32_t bands);

    // Waits for band k's turn, then gives it the features in reach of it:
    // those still in reach of band k - 1 and those whose first band it is,
    // as indexes into the index's flashes and draws. False once cancelled.
    bool take_features(std::int32_t k, std::vector<std::uint32_t>& flashes, std::vector<std::uint32_t>& draws);
    // The set-ups of the draws whose first band is k are made: waits until
    // those of every band before k are too, so that band k may read them.
    // False once cancelled.
    bool set_up_made(std::int32_t k);
    // Every wait ends, now and later, with false.
    void cancel();

private:
    const band_index& index_;

    std::mutex turn_lock_;
    std::condition_variable turn_changed_;
    std::int32_t handed_over_ = 0;  // bands that have their features; under turn_lock_
    // In reach of the band last handed over; under turn_lock_.
    std::vector<std::uint32_t> active_flashes_, active_draws_;
    bool turns_cancelled_ = false;  // under turn_lock_

    std::mutex set_up_lock_;
    std::condition_variable set_up_changed_;
    std::vector<bool> set_up_;        // by band; under set_up_lock_
    std::int32_t set_up_bands_ = 0;   // bands whose draws and every earlier band's are set up; under set_up_lock_
    bool set_ups_cancelled_ = false;  // under set_up_lock_
};

}  // namespace raster
