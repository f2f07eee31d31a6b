/*
 * Drives the card by port reads and writes. Stopping is an ordinary control word sent through the
 * strobe, and shutting down stops the plotter before it masks the interrupt and DMA.
 */
#include "device/card.h"

#include "platform/transcript.h"

namespace device {

using platform::line;
using platform::ports;

void write_control(std::int16_t value)
{
    line("write_control sends ", value, " to a reg.");
    ports().port_write(a_register, static_cast<std::uint8_t>(value));
    std::uint16_t r = ports().port_read(dma_register);
    line("write_control reads ", r, " from dma reg.");
    line("write_control sends ", r & 0xFFEF, " to dma reg.");
    // Both writes derive from the one read, so the other low bits hold still: 0x11 gives 0x01,
    // then 0x11.
    ports().port_write(dma_register, static_cast<std::uint8_t>(r & 0xEF));
    line("write_control sends ", r | 0x10, " to dma reg.");
    ports().port_write(dma_register, static_cast<std::uint8_t>(r | 0x10));
}

void update_card_reg3()
{
    std::uint8_t v = ports().port_read(register_303);
    v |= 0x72;
    // Bit 7 always ends clear: 0x80 becomes 0xF2, then 0x72.
    ports().port_write(register_303, static_cast<std::uint8_t>(v & 0x7F));
}

void stop_plotter() { write_control(0); }

void shut_down_card()
{
    stop_plotter();
    update_card_reg3();
    std::uint8_t mask = ports().port_read(interrupt_mask);
    ports().port_write(interrupt_mask, static_cast<std::uint8_t>(mask | 0x80));
    ports().port_write(dma_channel_mask, 0x05);
}

}  // namespace device
