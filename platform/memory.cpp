#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

namespace {

std::int32_t cap32(std::uint64_t bytes)
{
    constexpr std::uint64_t most = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(bytes > most ? most : bytes);
}

// MemAvailable of the kernel, in bytes; 0 when it cannot be read.
std::uint64_t available_bytes()
{
    std::FILE* info = std::fopen("/proc/meminfo", "r");
    if (!info)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, info))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
            break;
    std::fclose(info);
    return static_cast<std::uint64_t>(kib) * 1024;
}

#ifdef __GLIBC__
// Freed room at the heap's top up to this stays with the process.
constexpr int kept_bytes = 256 << 20;
#endif

class heap final : public memory {
public:
    heap()
    {
#ifdef __GLIBC__
        // Blocks a plot frees at its end stay with the process for the next
        // one instead of going back to the system: unmapping them and taking
        // fresh pages again would cost a plot as much as sorting its lists.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, kept_bytes);
#endif
    }
    void* allocate(std::size_t bytes) override { return std::malloc(bytes ? bytes : 1); }
    void release(void* block, std::size_t) override { std::free(block); }
    // The whole pages in the block, populated at once: a page had on first
    // writing costs several times as much.
    void prepare(void* block, std::size_t bytes) override
    {
#ifdef MADV_POPULATE_WRITE
        static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t first = (at + page - 1) / page * page, end = (at + bytes) / page * page;
        if (first < end)
            ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);  // a hint: failure is no harm
#else
        (void)block;
        (void)bytes;
#endif
    }
    memory_report report() override
    {
        std::int32_t free = cap32(available_bytes());
        return {free, free};
    }
};

}  // namespace

void grow_heap_in_large_pages(std::size_t bytes)
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Under a limit on the address space or the heap the room would come
    // out of what the work may take, and every growth would ask for it again.
    for (const auto limit : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit r{};
        if (::getrlimit(limit, &r) != 0 || r.rlim_cur != RLIM_INFINITY)
            return;
    }
    // Blocks up to the room come from the heap, which keeps what is freed.
    const int room = static_cast<int>(std::min<std::size_t>(bytes, std::numeric_limits<int>::max()));
    mallopt(M_MMAP_THRESHOLD, std::min(room, 32 << 20));  // the most the library takes
    mallopt(M_TRIM_THRESHOLD, std::max(room, kept_bytes));  // no less than the heap's own
    mallopt(M_TOP_PAD, room);
    // A block larger than the heap's top has left makes the heap grow by the
    // room now; the large pages are asked for over what lies past it.
    const std::size_t probe_bytes = mallinfo2().keepcost + (1 << 20);
    void* probe = std::malloc(probe_bytes);
    if (!probe) {  // the system would not give the room: later growths ask for no more than they need
        mallopt(M_TOP_PAD, 128 << 10);  // the library's own
        return;
    }
    // Past the heap's note of its top, written after the probe: a large
    // page is had only where no small page has been yet.
    constexpr std::uintptr_t large = 2u << 20, header = 2 * sizeof(std::size_t);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    const auto first = (at + probe_bytes + header + large - 1) / large * large;
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0)) / large * large;
    std::free(probe);
    if (first >= end)
        return;
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // a hint: failure is no harm
    // The room below the first large page, and what the top held before,
    // is held and never written again, so that the blocks to come lie in
    // large pages rather than first in up to 3 MB of small ones. Where that
    // block would lie elsewhere it goes again.
    static void* below_large_pages = nullptr;  // held to the end, as the heap's own room
    if (below_large_pages)
        return;
    below_large_pages = std::malloc(first - at - header);
    if (below_large_pages != probe) {
        std::free(below_large_pages);
        below_large_pages = nullptr;
    }
#else
    (void)bytes;
#endif
}

memory& system_heap()
{
    static heap the_heap;
    return the_heap;
}

void* failing_memory::allocate(std::size_t bytes)
{
    ++calls_;
    if (calls_ == fail_at_ || budget_ < in_use_ || bytes > budget_ - in_use_)
        return nullptr;
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block)
        return nullptr;
    in_use_ += bytes;
    ++blocks_;
    return block;
}

void failing_memory::release(void* block, std::size_t bytes)
{
    if (!block)
        return;
    std::free(block);
    in_use_ -= bytes;
    --blocks_;
}

memory_report failing_memory::report()
{
    std::size_t left = budget_ > in_use_ ? budget_ - in_use_ : 0;
    std::int32_t free = cap32(left);
    return {free, free};
}

}  // namespace platform
