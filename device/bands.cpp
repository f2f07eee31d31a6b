/*
 * Works out how a plot is cut into bands of raster lines and owns the memory of the two band
 * buffers. setup_bands takes the plot's extents, refuses those that do not fit 16-bit units, and
 * otherwise sets line length, offsets and lines per band before allocating one block a line in
 * both arrays. The results are shared globals, so a caller should consult bands_complete before
 * using the buffers. Setting up again or resetting first gives the old blocks back to the platform
 * heap. The rest reports the VDS service's version on the console.
 */
#include "device/bands.h"

#include <stdexcept>

#include "device/card.h"
#include "gerber/plot_lists.h"
#include "platform/transcript.h"

namespace device {

// Added on both sides of the plot, so it counts twice in the line length and in the height.
std::int16_t plot_margin = 250;
std::uint8_t mils_per_line = 1;
std::int16_t plot_line_length = 0;
std::int16_t x_offset = 0;
std::int16_t y_offset = 0;
std::int16_t lines_per_band = 0;
std::int16_t mils_per_band = 0;
// One block for each raster line; an entry is null when it holds no memory.
band_array band1_array{};
band_array band2_array{};
// Empty when the last setup accepted the extents; otherwise the message it printed.
std::string band_refusal;
bool band_done = false;

using platform::field;
using platform::line;

namespace {

// The block size of the lines now in the buffers, for giving them back.
std::size_t allocated_line_bytes = 0;

// Walks the whole array and not just lines_per_band entries, since that count may have changed
// since the blocks were made. The heap wants the size back with the block, so allocated_line_bytes
// must still be the old one here.
void release_lines(band_array& band)
{
    for (std::uint8_t*& block : band) {
        if (block)
            platform::heap().release(block, allocated_line_bytes);
        block = nullptr;
    }
}

void release_all_lines()
{
    release_lines(band1_array);
    release_lines(band2_array);
    allocated_line_bytes = 0;
}

void allocate_lines(band_array& band, const char* name)
{
    for (std::int16_t i = 0; i < lines_per_band; ++i) {
        auto* block = static_cast<std::uint8_t*>(platform::heap().allocate(static_cast<std::size_t>(plot_line_length)));
        // Stored before the test, so that a failed line stays null and bands_complete can see it.
        band[static_cast<std::size_t>(i)] = block;
        if (!block) {
            line("getmem(", name, "[", i, "] failed.");
            shut_down_card();
        }
    }
}

// The factor 2 is for the two band buffers, which share the budget. The length must be above zero.
std::int32_t lines_for(std::int32_t line_length)
{
    std::int32_t lines = band_budget / (2 * line_length);
    return lines > most_lines_per_band ? most_lines_per_band : lines;
}

// Why these extents cannot be rastered in 16-bit plot units; empty when they can.
std::string refusal_for(const gerber::extents& e)
{
    if (e.empty())
        return "No flashes or draws to rasterize.";
    // Summed in 32 bits so that the limit is tested before setup_bands narrows the value. With a
    // margin of 250, a width of 32,267 gives 32,767 and passes; one more is refused.
    std::int32_t length = e.x_max - e.x_min + 2 * plot_margin;
    if (length > INT16_MAX)
        return "Plot line length " + std::to_string(length) + " exceeds 32767 dots.";
    std::int32_t height = e.y_max - e.y_min + 2 * plot_margin;
    if (height > INT16_MAX)
        return "Plot height " + std::to_string(height) + " exceeds 32767 lines.";
    // With a margin of 250 and a band of 100 mils, y_max may reach 32,418 and y_min may go down to
    // -32,318.
    std::int32_t band = mils_per_line * lines_for(length);
    bool x_fits = e.x_min - plot_margin >= INT16_MIN && e.x_max + plot_margin <= INT16_MAX;
    // The loop's first line and the band base after its last band must both fit.
    bool y_fits = e.y_max + plot_margin + band - 1 <= INT16_MAX && e.y_min - plot_margin - 2 * band >= INT16_MIN;
    if (!x_fits || !y_fits)
        return "Plot extents too close to the coordinate limits to rasterize.";
    return {};
}

void write_vds_report()
{
    if (!platform::vds_service().vds_present())
        line(" WARNING - VDS not operating !");
    vds_block block{};
    vds_get_version(block);
    // The cast through a signed word fills the upper half with ones for values from 8000 hex up,
    // but four digits print only the lower half: FFFF stays FFFF.
    auto hex = [](std::uint16_t word) {
        write_hex(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(word))), 4);
    };
    auto& c = platform::con();
    c.write_text("VDS block - maj, min = ");
    hex(block.version);
    c.end_line();
    c.write_text("    Prod #, rev      = ");
    hex(block.product_number);
    c.write_text("    ");
    hex(block.product_revision);
    c.end_line();
    c.write_text("    Max DMA buf Size (hex)= ");
    hex(block.max_buffer_high);
    c.write_text("    ");
    hex(block.max_buffer_low);
    c.end_line();
    c.write_text("    Flags/error stat = ");
    hex(block.flags);
    c.write_text("    ");
    hex(block.error_status);
    c.end_line();
}

}  // namespace

void setup_bands()
{
    release_all_lines();
    const gerber::extents& e = gerber::plot_extents;
    band_refusal = refusal_for(e);
    if (!band_refusal.empty()) {
        // Zero lines make bands_complete false. Line length and offsets keep their earlier values,
        // so they mean nothing after a refusal.
        lines_per_band = 0;
        mils_per_band = 0;
        line(band_refusal);
        return;
    }
    plot_line_length = static_cast<std::int16_t>(e.x_max - e.x_min + 2 * plot_margin);
    line(" Plot line length is ", plot_line_length);
    // The offsets are the left and top edges with the margin included: x from 0 to 10,000 and
    // y_max 8,000 give a line length of 10,500 and offsets -250 and 8,250.
    x_offset = static_cast<std::int16_t>(e.x_min - plot_margin);
    y_offset = static_cast<std::int16_t>(e.y_max + plot_margin);
    line(" X, Y offsets = ", field{x_offset, 8}, field{y_offset, 8});
    lines_per_band = static_cast<std::int16_t>(lines_for(plot_line_length));
    line("There will be ", lines_per_band, " lines per rasterizing band.");
    mils_per_band = static_cast<std::int16_t>(mils_per_line * lines_per_band);
    line("This equals ", mils_per_band, " mils per rasterizing band.");
    std::int32_t total = plot_line_length * 2 * lines_per_band;
    write_vds_report();
    line("Allocating ", total, " Bytes rasterizer band memory now.");
    // Recorded before the blocks are made, because plot_line_length may change before they are
    // released.
    allocated_line_bytes = static_cast<std::size_t>(plot_line_length);
    allocate_lines(band1_array, "band1_array");
    allocate_lines(band2_array, "band2_array");
    update_card_reg3();
    platform::memory_report report = platform::heap().report();
    line("heap memory available ", report.free);
    line("largest heap chunk available ", report.largest);
}

void vds_get_version(vds_block& block)
{
    platform::vds_registers r = platform::vds_service().get_version();
    block.version = r.ax;
    block.product_number = r.bx;
    block.product_revision = r.cx;
    block.max_buffer_low = r.di;
    block.max_buffer_high = r.si;
    block.flags = r.dx;
    // The service signals failure through the carry flag, which is turned into a status word of
    // all ones.
    block.error_status = r.carry ? 0xFFFF : 0;
}

void write_hex(std::uint32_t value, std::int16_t digits)
{
    std::string text;
    for (int k = 1; k <= digits; ++k) {
        // Takes the highest digit first: 1A3 hex in 4 digits uses shifts 12, 8, 4 and 0 and gives
        // 01A3. Digits beyond the eighth become zeros, since shifting 32 bits by 32 or more is
        // undefined.
        unsigned shift = 4u * static_cast<unsigned>(digits - k);
        unsigned d = shift < 32 ? (value >> shift) & 0xF : 0;
        text += static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    }
    platform::con().write_text(text);
}

// Does not block: it prints the message and returns at once if band_done is set, and throws if it
// is not.
void wait_on_band(std::int16_t band)
{
    line("Waiting on band ", band, " to finish plotting.");
    if (!band_done)
        throw std::logic_error("the band wait came before init_proc");
}

// True only after an accepted setup in which each line of both bands got its block.
bool bands_complete()
{
    if (!band_refusal.empty() || lines_per_band <= 0)
        return false;
    for (std::int16_t i = 0; i < lines_per_band; ++i)
        if (!band1_array[static_cast<std::size_t>(i)] || !band2_array[static_cast<std::size_t>(i)])
            return false;
    return true;
}

void reset_bands()
{
    release_all_lines();
    plot_margin = 250;
    mils_per_line = 1;
    plot_line_length = x_offset = y_offset = lines_per_band = mils_per_band = 0;
    band_refusal.clear();
}

}  // namespace device
