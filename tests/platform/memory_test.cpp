// The process heap's hints: a block about to be written, a heap grown at once.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "support/child_process.h"
#include "support/sanitizers.h"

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

// Under a limit on the address space the heap grown at once takes nothing
// from what the process may still allocate: in a child with room for 24 MB
// more, the hint for 64 MB, then 16 MB in blocks of 1 MB.
TEST(system_heap, growing_at_once_under_a_limit_leaves_the_room_that_was_there)
{
    if (testing_support::address_space_taken)
        GTEST_SKIP() << "the sanitizer's own mappings take the address space";
    const std::string said = testing_support::said_in_child([]() -> std::string {
        unsigned long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%lu", &pages) != 1)
            return "the process's size could not be read";
        std::fclose(statm);
        const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{in_use + (24u << 20), in_use + (24u << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return "the limit could not be set";
        platform::grow_heap_in_large_pages(64u << 20);
        for (int n = 0; n < 16; ++n)
            if (!std::malloc(1u << 20))
                return "block " + std::to_string(n) + " could not be had";
        return "all had";
    });
    EXPECT_EQ(said, "all had");
}

// Grown at once, the heap holds the room below its first large page, so the
// block that follows begins on one rather than after up to 3 MB of small
// pages, also where its top had room left from blocks given back before; a
// block had before stays the caller's.
TEST(system_heap, growing_at_once_starts_the_next_block_on_a_large_page)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the heap's steps are the GNU library's";
#endif
    if (testing_support::address_space_taken)
        GTEST_SKIP() << "the sanitizer has a heap of its own";
    const std::string said = testing_support::said_in_child([]() -> std::string {
        void* before = std::malloc(1000);
        std::free(std::malloc(3u << 20));
        platform::grow_heap_in_large_pages(64u << 20);
        auto* block = static_cast<unsigned char*>(std::malloc(3u << 20));
        if (!before || !block)
            return "no block";
        std::memset(block, 1, 3u << 20);
        std::free(before);
        return reinterpret_cast<std::uintptr_t>(block) % (2u << 20) == 0 ? "on a large page" : "inside one";
    });
    EXPECT_EQ(said, "on a large page");
}

}  // namespace
