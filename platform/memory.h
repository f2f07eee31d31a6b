// Allocation of records, bitmaps and band lines that reports failure instead
// of ending the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace platform {

struct memory_report {
    std::int32_t free;
    std::int32_t largest;
};

class memory {
public:
    virtual ~memory() = default;
    // Null when the memory cannot be had. Blocks never move.
    virtual void* allocate(std::size_t bytes) = 0;
    virtual void release(void* block, std::size_t bytes) = 0;
    virtual memory_report report() = 0;
    // The block's pages made ready to be written, so that its first writes
    // do not each stop for a page; only a hint. Any thread may ask while the
    // block is held, and its user may write it meanwhile.
    virtual void prepare(void* block, std::size_t bytes) = 0;
};

// The process heap; the report is the machine's available memory, capped to
// what 32 bits can say.
memory& system_heap();

// For a program that builds a few megabytes at once and ends: the process
// heap grows by `bytes` in one step, and the kernel is asked to back that
// room with large pages, so that its first writes take a few faults rather
// than one for every small page; the blocks that follow start on a large
// page, and what the heap's top held before is not used again. Only a hint;
// where there are no large pages it changes nothing but the step, and under
// a limit on the address space or the heap nothing at all.
void grow_heap_in_large_pages(std::size_t bytes);

// For tests: the heap, with chosen allocations failing.
class failing_memory final : public memory {
public:
    void* allocate(std::size_t bytes) override;
    void release(void* block, std::size_t bytes) override;
    memory_report report() override;
    // Counted, nothing more.
    void prepare(void*, std::size_t) override { ++prepared_; }

    // The nth allocation from now on (1 = the next) fails; 0 fails none.
    void fail_nth(std::uint64_t n) { fail_at_ = n ? calls_ + n : 0; }
    // Every allocation from now on fails.
    void fail_all() { budget_ = 0; }
    // Allocations that would take the bytes in use above this fail.
    void set_budget(std::size_t bytes) { budget_ = bytes; }

    std::uint64_t calls() const { return calls_; }
    std::size_t in_use() const { return in_use_; }
    std::size_t blocks() const { return blocks_; }
    std::size_t prepared() const { return prepared_; }

private:
    std::uint64_t calls_ = 0;
    std::uint64_t fail_at_ = 0;
    std::size_t budget_ = SIZE_MAX;
    std::size_t in_use_ = 0;
    std::size_t blocks_ = 0;
    std::atomic<std::size_t> prepared_ = 0;  // blocks prepare was asked for, from any thread
};

// A record of type T from `heap`, value-initialised; null on failure.
template <class T>
T* create(memory& heap)
{
    void* block = heap.allocate(sizeof(T));
    return block ? new (block) T{} : nullptr;
}

template <class T>
void destroy(memory& heap, T* record)
{
    if (!record)
        return;
    record->~T();
    heap.release(record, sizeof(T));
}

}  // namespace platform
