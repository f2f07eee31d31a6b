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

// The lists, their box and their counts, to add records to: the globals
// (by reference), or copies of them in locals while a run of records is
// added, written back before anything else may read them.
template <class Flashes, class Draws, class Box, class Counts>
struct lists_of {
    Flashes flashes;
    Draws draws;
    Box box;
    Counts count;
};
using global_lists = lists_of<plot_list<flash_rec>&, plot_list<draw_rec>&, extents&, counters&>;
using local_lists = lists_of<plot_list<flash_rec>, plot_list<draw_rec>, extents, counters>;

global_lists globals() { return {flash_list, draw_list, plot_extents, plot_counters}; }

template <class Rec>
void append(plot_list<Rec>& list, Rec* record)
{
    if (list.tail)
        list.tail->next = record;
    else
        list.head = record;
    list.tail = record;
}

// Room left in the block records are being taken from.
template <class Rec>
struct room {
    Rec* next = nullptr;
    std::size_t left = 0;
    Rec* take()
    {
        --left;
        return new (next++) Rec{};
    }
};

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
        if (room_.left == 0 && !grow())
            return nullptr;
        return room_.take();
    }
    // The room for a run of records taken at once, handed back after.
    room<Rec>& in_hand() { return room_; }

    // Every block back to the heap; records are plain data.
    void release()
    {
        while (blocks_) {
            block* b = blocks_;
            blocks_ = b->next;
            platform::heap().release(b, b->bytes);
        }
        room_ = {};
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
        room_ = {reinterpret_cast<Rec*>(b + 1), records_next_};
        records_next_ = std::min(2 * records_next_, most_records);
        return true;
    }

    block* blocks_ = nullptr;
    room<Rec> room_;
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

template <class Lists>
void place_flash(Lists& l, flash_rec* flash, std::int16_t x, std::int16_t y, aperture_rec& aperture)
{
    *flash = flash_rec{x, y, nullptr, &aperture};
    append(l.flashes, flash);
    std::int32_t h = aperture.half_size;
    grow_min(l.box.x_min, x - h);
    grow_min(l.box.y_min, y - h);
    grow_max(l.box.x_max, x + h);
    grow_max(l.box.y_max, y + h);
    ++l.count.flashes;
}

template <class Lists>
void count_draw(Lists& l, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    if (x1 == x2 && y1 == y2)
        ++l.count.point_draws;
    else if (x1 != x2 && y1 != y2)
        ++l.count.diagonal_draws;
    else if (y1 == y2)
        ++l.count.vertical_draws;
    else
        ++l.count.horizontal_draws;
}

template <class Lists>
void place_draw(Lists& l, draw_rec* draw, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                aperture_rec& aperture)
{
    *draw = draw_rec{aperture.size1, x1, x2, y1, y2, &aperture, nullptr};
    append(l.draws, draw);
    std::int32_t h = aperture.half_size;
    grow_min(l.box.x_min, x1 - h);
    grow_min(l.box.x_min, x2 - h);
    grow_min(l.box.y_min, y1 - h);
    grow_min(l.box.y_min, y2 - h);
    grow_max(l.box.x_max, x1 + h);
    grow_max(l.box.x_max, x2 + h);
    grow_max(l.box.y_max, y1 + h);
    grow_max(l.box.y_max, y2 + h);
    count_draw(l, x1, y1, x2, y2);
}

void add_flash(std::int16_t x, std::int16_t y, aperture_rec& aperture)
{
    global_lists l = globals();
    if (auto* flash = flash_blocks.take()) {
        place_flash(l, flash, x, y, aperture);
        return;
    }
    line("Memory exhausted in create_flash.");
    if (shut_down_card_hook)
        shut_down_card_hook();
    ++l.count.flashes;
}

void add_draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, aperture_rec& aperture)
{
    global_lists l = globals();
    if (auto* draw = draw_blocks.take()) {
        place_draw(l, draw, x1, y1, x2, y2, aperture);
        return;
    }
    line("Memory exhausted in create_draw.");
    if (shut_down_card_hook)
        shut_down_card_hook();
    count_draw(l, x1, y1, x2, y2);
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

// While the blocks in hand have room, the records are placed with the lists,
// box and counts in locals; a record that needs a new block is added as
// create_flash and create_draw add theirs.
void add_features(std::span<const usable_feature> features)
{
    const global_lists g = globals();
    local_lists l{g.flashes, g.draws, g.box, g.count};
    room<flash_rec> flashes = flash_blocks.in_hand();
    room<draw_rec> draws = draw_blocks.in_hand();
    auto hand_back = [&] {
        flash_blocks.in_hand() = flashes;
        draw_blocks.in_hand() = draws;
        g.flashes = l.flashes;
        g.draws = l.draws;
        g.box = l.box;
        g.count = l.count;
    };
    for (const usable_feature& f : features) {
        if (f.draw && draws.left != 0) {
            place_draw(l, draws.take(), f.x1, f.y1, f.x2, f.y2, *f.aperture);
        } else if (!f.draw && flashes.left != 0) {
            place_flash(l, flashes.take(), f.x1, f.y1, *f.aperture);
        } else {
            hand_back();
            if (f.draw)
                add_draw(f.x1, f.y1, f.x2, f.y2, *f.aperture);
            else
                add_flash(f.x1, f.y1, *f.aperture);
            l = {g.flashes, g.draws, g.box, g.count};
            flashes = flash_blocks.in_hand();
            draws = draw_blocks.in_hand();
        }
    }
    hand_back();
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
