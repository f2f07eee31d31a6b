/*
 * Brings the program and card to their starting state. Memory is reported, old plot state
 * released, then the card's registers and timers are loaded before the control words go out and
 * the wait runs.
 */
#include "device/init.h"

#include "apertures/aperture_table.h"
#include "device/bands.h"
#include "device/card.h"
#include "gerber/plot_lists.h"
#include "platform/transcript.h"

namespace device {

using platform::line;
using platform::ports;

namespace {
// Keeps the empty wait loop from being optimised away; unsigned, so that it
// wraps instead of overflowing however often the program starts up.
volatile unsigned spin_counter = 0;
}  // namespace

void spin_up_step() { spin_counter = spin_counter + 1u; }

void release_program_state()
{
    // Flash records point at aperture records, so the lists go before the table they refer to.
    gerber::reset_plot_lists();
    apertures::reset_aperture_table();
    reset_bands();
}

void init_proc()
{
    gerber::shut_down_card_hook = shut_down_card;
    line("Init proc");
    // Taken before the release below, so a repeated start-up reports memory with the previous
    // plot's still held.
    platform::memory_report report = platform::heap().report();
    line("heap memory available ", report.free);
    line("largest heap chunk available ", report.largest);
    release_program_state();
    line("Initializing PDMA card.");
    ports().port_write(dma_register, 0x11);
    ports().port_write(register_303, 0x72);
    ports().port_write(timer_control, 0x34);
    // Low byte first: 0x20 then 0x4E load 0x4E20, or 20000.
    ports().port_write(timer_counter0, 0x20);
    ports().port_write(timer_counter0, 0x4E);
    ports().port_write(timer_control, 0x74);
    ports().port_write(timer_counter1, 0x02);
    ports().port_write(timer_counter1, 0x00);
    update_card_reg3();
    write_control(7);
    write_control(7);
    line("Waiting for motor to speed up.");
    // Both ends count, giving 1001 steps.
    for (int i = 0; i <= 1000; ++i)
        spin_up_step();
    update_card_reg3();
    band_done = true;
}

}  // namespace device
