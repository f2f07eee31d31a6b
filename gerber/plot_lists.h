// The flash and draw lists in file order, with the plot's extents and counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "apertures/aperture_table.h"

namespace gerber {

using apertures::aperture_rec;

struct flash_rec {
    std::int16_t x;
    std::int16_t y;
    flash_rec* next;
    aperture_rec* aperture;
};

struct draw_rec {
    std::int16_t width;  // the aperture's size1 when the draw was made
    std::int16_t x1;
    std::int16_t x2;
    std::int16_t y1;
    std::int16_t y2;
    aperture_rec* aperture;
    draw_rec* next;
};

template <class Rec>
struct plot_list {
    Rec* head = nullptr;
    Rec* tail = nullptr;
};

extern plot_list<flash_rec> flash_list;
extern plot_list<draw_rec> draw_list;

// The box of everything to be exposed. Kept in 32 bits so that widening a
// coordinate near the 16-bit limits by half an aperture cannot wrap.
struct extents {
    std::int32_t x_min, x_max, y_min, y_max;
    bool empty() const { return x_min > x_max || y_min > y_max; }
};
constexpr extents empty_box{10000, -10000, 10000, -10000};
extern extents plot_extents;

struct counters {
    std::int32_t flashes;
    std::int32_t point_draws;
    std::int32_t vertical_draws;    // ends with equal Y
    std::int32_t horizontal_draws;  // ends with equal X
    std::int32_t diagonal_draws;
};
extern counters plot_counters;

// Called when a record cannot be had: the card's control, which stands
// above the lists, sets its shut-down here as it starts up; none when null.
extern void (*shut_down_card_hook)();

// Told of each block of records as it is taken from the heap, before a
// record is written into it, so that a reader with threads to spare can
// have its pages made ready meanwhile.
class record_block_watcher {
public:
    virtual void taken(void* block, std::size_t bytes) = 0;

protected:
    ~record_block_watcher() = default;
};
// The thread that makes records owns it; none when null.
extern record_block_watcher* record_blocks_watched;

void create_flash(std::int16_t x, std::int16_t y, std::int16_t d_code);
void create_draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t d_code);

// A flash at (x1, y1) or a draw whose D-code's aperture is known to be
// usable, as a reader that looked it up on another thread has it.
struct usable_feature {
    std::int16_t x1, y1, x2, y2;
    aperture_rec* aperture;
    bool draw;
};
// Each in order, as create_flash and create_draw would make them.
void add_features(std::span<const usable_feature> features);

// Empty lists (their records given back), the empty box, zero counts.
void reset_plot_lists();

}  // namespace gerber
