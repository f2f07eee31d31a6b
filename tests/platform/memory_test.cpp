// The process heap's hint that a block is about to be written.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory.h"

namespace {

// Making a block's pages ready leaves what is written in them, whole pages
// and the parts of pages at either end alike.
TEST(system_heap, preparing_a_block_keeps_what_it_holds)
{
    platform::memory& heap = platform::system_heap();
    for (std::size_t bytes : {std::size_t{100}, std::size_t{5000}, std::size_t{3} << 20}) {
        auto* block = static_cast<std::uint8_t*>(heap.allocate(bytes));
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < bytes; i += 997)
            block[i] = static_cast<std::uint8_t>(i % 251 + 1);
        heap.prepare(block, bytes);
        for (std::size_t i = 0; i < bytes; i += 997)
            ASSERT_EQ(block[i], static_cast<std::uint8_t>(i % 251 + 1)) << bytes << " bytes, at " << i;
        heap.release(block, bytes);
    }
}

}  // namespace
