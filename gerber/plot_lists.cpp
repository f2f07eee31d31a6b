#include "gerber/plot_lists.h"

#include "device/card.h"
#include "platform/transcript.h"

namespace gerber {

plot_list<flash_rec> flash_list;
plot_list<draw_rec> draw_list;
extents plot_extents = empty_box;
counters plot_counters{};

using platform::line;

namespace {

template <class Rec>
void append(plot_list<Rec>& list, Rec* record)
{
    if (list.tail)
        list.tail->next = record;
    else
        list.head = record;
    list.tail = record;
}

template <class Rec>
void release(plot_list<Rec>& list)
{
    for (Rec* record = list.head; record;) {
        Rec* next = record->next;
        platform::destroy(platform::heap(), record);
        record = next;
    }
    list = {};
}

void grow_min(std::int32_t& bound, std::int32_t value)
{
    if (value < bound)
        bound = value;
}

void grow_max(std::int32_t& bound, std::int32_t value)
{
    if (value > bound)
        bound = value;
}

}  // namespace

void create_flash(std::int16_t x, std::int16_t y, std::int16_t d_code)
{
    aperture_rec* aperture = apertures::usable_aperture(d_code);
    if (!aperture) {
        line("Undefined or Bad aperture # ", d_code, " in create_flash.");
        return;
    }
    if (auto* flash = platform::create<flash_rec>(platform::heap())) {
        *flash = flash_rec{x, y, nullptr, aperture};
        append(flash_list, flash);
        std::int32_t h = aperture->half_size;
        grow_min(plot_extents.x_min, x - h);
        grow_min(plot_extents.y_min, y - h);
        grow_max(plot_extents.x_max, x + h);
        grow_max(plot_extents.y_max, y + h);
    } else {
        line("Memory exhausted in create_flash.");
        device::shut_down_card();
    }
    ++plot_counters.flashes;
}

void create_draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t d_code)
{
    aperture_rec* aperture = apertures::usable_aperture(d_code);
    if (!aperture) {
        line(" Unassigned or Bad aperture # ", d_code, " in create_draw.");
        return;
    }
    if (auto* draw = platform::create<draw_rec>(platform::heap())) {
        *draw = draw_rec{aperture->size1, x1, x2, y1, y2, aperture, nullptr};
        append(draw_list, draw);
        std::int32_t h = aperture->half_size;
        grow_min(plot_extents.x_min, x1 - h);
        grow_min(plot_extents.x_min, x2 - h);
        grow_min(plot_extents.y_min, y1 - h);
        grow_min(plot_extents.y_min, y2 - h);
        grow_max(plot_extents.x_max, x1 + h);
        grow_max(plot_extents.x_max, x2 + h);
        grow_max(plot_extents.y_max, y1 + h);
        grow_max(plot_extents.y_max, y2 + h);
    } else {
        line("Memory exhausted in create_draw.");
        device::shut_down_card();
    }
    if (x1 == x2 && y1 == y2)
        ++plot_counters.point_draws;
    else if (x1 != x2 && y1 != y2)
        ++plot_counters.diagonal_draws;
    else if (y1 == y2)
        ++plot_counters.vertical_draws;
    else
        ++plot_counters.horizontal_draws;
}

void reset_plot_lists()
{
    release(flash_list);
    release(draw_list);
    plot_extents = empty_box;
    plot_counters = {};
}

}  // namespace gerber
