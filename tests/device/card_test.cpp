/*
 * Checks the exact sequence of port accesses, and the text printed, by the functions that drive
 * the card. Each fixture test presets registers on the simulated card, clears its log, makes one
 * call and compares the whole log, so an extra, missing or swapped access fails. The start-up
 * tests use no fixture: they build their own test_platform and call release_program_state at the
 * end, while that platform still exists.
 */
#include <gtest/gtest.h>

#include "device/card.h"
#include "device/init.h"
#include "support/test_platform.h"
#include "support/transcripts.h"

namespace {

using platform::port_access;
using testing_support::kavrolex_test;
using testing_support::lines_of;

// For a read, the value is the byte the port gave back, so the log also shows which register
// contents the code acted on.
port_access rd(std::uint16_t port, std::uint8_t value) { return {port_access::kind::read, port, value}; }
port_access wr(std::uint16_t port, std::uint8_t value) { return {port_access::kind::write, port, value}; }

class card_test : public kavrolex_test {};

TEST_F(card_test, write_control_logs_four_lines_and_pulses_bit_4)
{
    struct case_t {
        std::uint8_t dma;
        std::uint8_t low, high;
        const char* transcript;
    };
    // The dma register is read, written back with bit 4 clear, then with bit 4 set: 0xFF gives
    // 0xEF, then 0xFF. It ends with bit 4 set even if it began clear: 0x00 gives 0x00, then 0x10.
    const case_t cases[] = {
        {0x11, 0x01, 0x11,
         "write_control sends 7 to a reg.\nwrite_control reads 17 from dma reg.\n"
         "write_control sends 1 to dma reg.\nwrite_control sends 17 to dma reg.\n"},
        {0x00, 0x00, 0x10,
         "write_control sends 7 to a reg.\nwrite_control reads 0 from dma reg.\n"
         "write_control sends 0 to dma reg.\nwrite_control sends 16 to dma reg.\n"},
        {0xFF, 0xEF, 0xFF,
         "write_control sends 7 to a reg.\nwrite_control reads 255 from dma reg.\n"
         "write_control sends 239 to dma reg.\nwrite_control sends 255 to dma reg.\n"},
    };
    for (const case_t& c : cases) {
        p.card.preset(device::dma_register, c.dma);
        p.card.clear_log();
        device::write_control(7);
        EXPECT_EQ(take_transcript(), c.transcript);
        EXPECT_EQ(p.card.log(), (std::vector<port_access>{wr(0x300, 7), rd(0x302, c.dma), wr(0x302, c.low),
                                                          wr(0x302, c.high)}));
    }
}

TEST_F(card_test, update_card_reg3_sets_0x72_and_clears_bit_7)
{
    // The result is the old value OR 0x72, with bit 7 then cleared: 0x8D | 0x72 is 0xFF, which
    // leaves 0x7F.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0x00, 0x72}, {0xFF, 0x7F}, {0x8D, 0x7F}, {0x01, 0x73}};
    for (auto [before, after] : cases) {
        p.card.preset(device::register_303, before);
        p.card.clear_log();
        device::update_card_reg3();
        EXPECT_EQ(p.card.log(), (std::vector<port_access>{rd(0x303, before), wr(0x303, after)}));
    }
    EXPECT_EQ(take_transcript(), "");
}

TEST_F(card_test, shut_down_card_stops_the_plotter_and_masks_line_7_and_channel_1)
{
    // Bit 7 is added to the mask and the other bits stay: 0x00 becomes 0x80, while 0xB8 already
    // has the bit and is written back unchanged.
    const std::pair<std::uint8_t, std::uint8_t> masks[] = {{0x00, 0x80}, {0xB8, 0xB8}};
    for (auto [before, after] : masks) {
        p.card.preset(device::interrupt_mask, before);
        p.card.preset(device::dma_register, 0x11);
        p.card.preset(device::register_303, 0x72);
        p.card.clear_log();
        device::shut_down_card();
        EXPECT_EQ(take_transcript(), testing_support::stop_lines);
        EXPECT_EQ(p.card.log(),
                  (std::vector<port_access>{wr(0x300, 0), rd(0x302, 0x11), wr(0x302, 0x01), wr(0x302, 0x11),
                                            rd(0x303, 0x72), wr(0x303, 0x72), rd(0x21, before), wr(0x21, after),
                                            wr(0x0A, 0x05)}));
    }
}

TEST(init_proc, brings_the_card_up_in_order)
{
    testing_support::test_platform p;
    device::init_proc();
    EXPECT_EQ(p.console.text(), testing_support::start_up_lines);
    // Reads give what was last written to the port, so the first writes to 0x302 and 0x303 must
    // come before the steps that read those registers and write them back.
    EXPECT_EQ(p.card.log(),
              (std::vector<port_access>{
                  wr(0x302, 0x11), wr(0x303, 0x72), wr(0x307, 0x34), wr(0x304, 0x20), wr(0x304, 0x4E),
                  wr(0x307, 0x74), wr(0x305, 0x02), wr(0x305, 0x00),                    // card and timer
                  rd(0x303, 0x72), wr(0x303, 0x72),                                     // update_card_reg3
                  wr(0x300, 7), rd(0x302, 0x11), wr(0x302, 0x01), wr(0x302, 0x11),      // write_control(7)
                  wr(0x300, 7), rd(0x302, 0x11), wr(0x302, 0x01), wr(0x302, 0x11),      // write_control(7)
                  rd(0x303, 0x72), wr(0x303, 0x72)}));                                  // update_card_reg3
    device::release_program_state();
}

TEST(init_proc, reports_the_memory_the_heap_reports)
{
    testing_support::test_platform p;
    p.heap.set_budget(640 * 1024);
    device::init_proc();
    auto lines = lines_of(p.console.text());
    // Ends the test if the output is too short, since lines[2] would otherwise lie past the end.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "heap memory available 655360");
    EXPECT_EQ(lines[2], "largest heap chunk available 655360");
    device::release_program_state();
}

}  // namespace
