// Console lines that many tests expect.
#pragma once

namespace testing_support {

// init_proc with the simulated card and an unlimited test heap.
inline constexpr const char* start_up_lines =
    "Init proc\n"
    "heap memory available 2147483647\n"
    "largest heap chunk available 2147483647\n"
    "Initializing PDMA card.\n"
    "write_control sends 7 to a reg.\nwrite_control reads 17 from dma reg.\n"
    "write_control sends 1 to dma reg.\nwrite_control sends 17 to dma reg.\n"
    "write_control sends 7 to a reg.\nwrite_control reads 17 from dma reg.\n"
    "write_control sends 1 to dma reg.\nwrite_control sends 17 to dma reg.\n"
    "Waiting for motor to speed up.\n";

// write_control(0) with the DMA register reading 0x11.
inline constexpr const char* stop_lines =
    "write_control sends 0 to a reg.\nwrite_control reads 17 from dma reg.\n"
    "write_control sends 1 to dma reg.\nwrite_control sends 17 to dma reg.\n";

}  // namespace testing_support
