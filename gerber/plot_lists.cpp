#include "gerber/plot_lists.h"

#include <algorithm>
#include <new>

#include "platform/transcript.h"

namespace gerber {

plot_list<flash_rec> flash_list;
plot_list<draw_rec> draw_list;
extents plot_extents = empty_box;
counters plot_counters{};
void (*shut_down_card_hook)() = nullptr;
record_block_watcher* record_blocks_watched = nullptr;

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

// Records are taken from blocks of the heap, each twice as large as the one
// before up to a limit: an allocation a record cost the reader as much as
// its line did, and the lists are walked in the order they were made. A
// block that cannot be had fails its record as the record's own allocation
// would.
template <class Rec>
class record_blocks {
public:
    Rec* take()
    {
        if (left_ == 0 && !grow())
            return nullptr;
        --left_;
        return new (next_++) Rec{};
    }

    // Every block back to the heap; records are plain data.
    void release()
    {
        while (blocks_) {
            block* b = blocks_;
            blocks_ = b->next;
            platform::heap().release(b, b->bytes);
        }
        next_ = nullptr;
        left_ = 0;
        records_next_ = first_records;
    }

private:
    static constexpr std::size_t first_records = 64, most_records = 1 << 16;
    struct alignas(Rec) block {
        block* next;
        std::size_t bytes;
    };

    bool grow()
    {
        const std::size_t bytes = sizeof(block) + records_next_ * sizeof(Rec);
        auto* b = static_cast<block*>(platform::heap().allocate(bytes));
        if (!b)
            return false;
        *b = block{blocks_, bytes};
        blocks_ = b;
        if (record_blocks_watched)
            record_blocks_watched->taken(b, bytes);
        next_ = reinterpret_cast<Rec*>(b + 1);
        left_ = records_next_;
        records_next_ = std::min(2 * records_next_, most_records);
        return true;
    }

    block* blocks_ = nullptr;
    Rec* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t records_next_ = first_records;
};

record_blocks<flash_rec> flash_blocks;
record_blocks<draw_rec> draw_blocks;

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
    if (aperture_rec* aperture = apertures::usable_aperture(d_code))
        add_flash(x, y, *aperture);
    else
        line("Undefined or Bad aperture # ", d_code, " in create_flash.");
}

void create_draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t d_code)
{
    if (aperture_rec* aperture = apertures::usable_aperture(d_code))
        add_draw(x1, y1, x2, y2, *aperture);
    else
        line(" Unassigned or Bad aperture # ", d_code, " in create_draw.");
}

void add_flash(std::int16_t x, std::int16_t y, aperture_rec& aperture)
{
    if (auto* flash = flash_blocks.take()) {
        *flash = flash_rec{x, y, nullptr, &aperture};
        append(flash_list, flash);
        std::int32_t h = aperture.half_size;
        grow_min(plot_extents.x_min, x - h);
        grow_min(plot_extents.y_min, y - h);
        grow_max(plot_extents.x_max, x + h);
        grow_max(plot_extents.y_max, y + h);
    } else {
        line("Memory exhausted in create_flash.");
        if (shut_down_card_hook)
            shut_down_card_hook();
    }
    ++plot_counters.flashes;
}

void add_draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, aperture_rec& aperture)
{
    if (auto* draw = draw_blocks.take()) {
        *draw = draw_rec{aperture.size1, x1, x2, y1, y2, &aperture, nullptr};
        append(draw_list, draw);
        std::int32_t h = aperture.half_size;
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
        if (shut_down_card_hook)
            shut_down_card_hook();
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
    flash_blocks.release();
    draw_blocks.release();
    flash_list = {};
    draw_list = {};
    plot_extents = empty_box;
    plot_counters = {};
}

}  // namespace gerber
