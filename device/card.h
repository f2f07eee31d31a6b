// The plotter's interface card: control words, the register 0x303 update,
// and stopping the plotter.
#pragma once

#include <cstdint>

namespace device {

// Card and controller ports.
constexpr std::uint16_t a_register = 0x300;
constexpr std::uint16_t dma_register = 0x302;
constexpr std::uint16_t register_303 = 0x303;
constexpr std::uint16_t timer_counter0 = 0x304;
constexpr std::uint16_t timer_counter1 = 0x305;
constexpr std::uint16_t timer_control = 0x307;
constexpr std::uint16_t interrupt_mask = 0x21;
constexpr std::uint16_t dma_channel_mask = 0x0A;

// Hands a control word to the plotter and strobes bit 4 of the DMA register.
void write_control(std::int16_t value);
void update_card_reg3();
// Sends the stop word 0.
void stop_plotter();
// Stops the plotter and masks interrupt line 7 and DMA channel 1; the
// program goes on.
void shut_down_card();

}  // namespace device
