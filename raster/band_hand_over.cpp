#include "raster/band_hand_over.h"

namespace raster {

band_hand_over::band_hand_over(const band_index& index, std::int32_t bands)
    : index_(index), set_up_(static_cast<std::size_t>(bands), false)
{
}

// The features whose first band this is join those still in reach; all go
// to the band, and those whose last band this is then leave.
bool band_hand_over::take_features(std::int32_t k, std::vector<std::uint32_t>& flashes,
                                   std::vector<std::uint32_t>& draws)
{
    std::unique_lock<std::mutex> hold(turn_lock_);
    turn_changed_.wait(hold, [&] { return handed_over_ == k || turns_cancelled_; });
    if (turns_cancelled_)
        return false;
    const auto band = static_cast<std::size_t>(k);
    auto join_and_leave = [k, band](std::vector<std::uint32_t>& active, const auto& sorted,
                                    std::vector<std::uint32_t>& items) {
        for (std::uint32_t i = sorted.first[band]; i < sorted.first[band + 1]; ++i)
            active.push_back(i);
        items = active;
        // Kept or not by a count rather than a branch: whether a feature
        // ends in this band is a toss-up that a branch would miss.
        std::size_t kept = 0;
        for (const std::uint32_t i : items) {
            active[kept] = i;
            kept += sorted.last[i] != k;
        }
        active.resize(kept);
    };
    join_and_leave(active_flashes_, index_.flashes, flashes);
    join_and_leave(active_draws_, index_.draws, draws);
    ++handed_over_;
    hold.unlock();
    turn_changed_.notify_all();
    return true;
}

bool band_hand_over::set_up_made(std::int32_t k)
{
    std::unique_lock<std::mutex> hold(set_up_lock_);
    set_up_[static_cast<std::size_t>(k)] = true;
    const auto bands = static_cast<std::int32_t>(set_up_.size());
    while (set_up_bands_ < bands && set_up_[static_cast<std::size_t>(set_up_bands_)])
        ++set_up_bands_;
    set_up_changed_.notify_all();
    set_up_changed_.wait(hold, [&] { return set_up_bands_ > k || set_ups_cancelled_; });
    return set_up_bands_ > k;
}

void band_hand_over::cancel()
{
    {
        std::lock_guard<std::mutex> hold(turn_lock_);
        turns_cancelled_ = true;
    }
    turn_changed_.notify_all();
    {
        std::lock_guard<std::mutex> hold(set_up_lock_);
        set_ups_cancelled_ = true;
    }
    set_up_changed_.notify_all();
}

}  // namespace raster
