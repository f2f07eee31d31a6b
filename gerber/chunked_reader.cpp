#include "gerber/chunked_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "gerber/lexed_chunk.h"
#include "gerber/plot_lists.h"
#include "platform/memory.h"
#include "platform/services.h"
#include "platform/stopped_threads.h"

namespace gerber {

using apertures::end_of_file_byte;
using apertures::ends_line;
using apertures::text_reader;

namespace {

// A line longer than a chunk: its first bytes, none of them a line end, held
// in the chunk, the rest still in the file.
class long_line {
public:
    long_line(const lexed_chunk& chunk, text_reader& file)
        : at_(chunk.bytes.get()), end_(at_ + chunk.length), file_(file)
    {
    }
    std::uint8_t read_char() { return at_ != end_ ? *at_++ : file_.read_char(); }
    std::uint8_t peek() { return at_ != end_ ? *at_ : file_.peek(); }
    bool at_line_end() { return at_ == end_ && file_.at_line_end(); }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    text_reader& file_;
};

// The caller's thread reads the file into a ring of chunks and applies them
// in order; the lexing threads take the chunks in order as they are read,
// and the caller's thread lexes one itself when it gets there first. They
// start only once the file proves longer than a chunk. Before lexing more,
// they have the pages of each new block of records made ready, which the
// caller's thread would otherwise stop for at its first writes.
class chunk_reader final : public record_block_watcher {
public:
    chunk_reader(text_reader& file, unsigned threads, std::size_t chunk_bytes)
        : file_(file), chunk_bytes_(chunk_bytes), lexers_(threads - 1), watched_(record_blocks_watched),
          heap_(platform::heap()), slots_(2 * threads + 2)
    {
        record_blocks_watched = this;
    }
    // A console that throws (a stop) leaves through here too: the threads stop.
    ~chunk_reader()
    {
        record_blocks_watched = watched_;
        platform::stop_and_join(lock_, stopping_, posted_cv_, threads_);
    }
    chunk_reader(const chunk_reader&) = delete;
    chunk_reader& operator=(const chunk_reader&) = delete;

    void read(reader_state& s)
    {
        read_ahead();
        while (applied_ < read_) {
            lexed_chunk& chunk = slots_[applied_ % slots_.size()].chunk;
            wait_lexed(applied_);
            const bool goes_on = chunk.long_line ? apply_long_line(chunk, s) : apply(chunk, s);
            scales_.store(scales_of(s), std::memory_order_relaxed);
            ++applied_;
            if (!goes_on)
                return;  // what was read beyond the end is not the file's, nor a failure to read it
            read_ahead();
        }
        if (error_)
            file_.set_error(std::move(error_));
    }

    void taken(void* block, std::size_t bytes) override
    {
        if (threads_.empty())
            return;
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            unprepared_.push_back({block, bytes});
            wake = idle_ != 0;
        }
        if (wake)
            posted_cv_.notify_one();
    }

private:
    static constexpr std::size_t none = ~std::size_t{0};
    static std::uint32_t scales_of(const reader_state& s)
    {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(s.x_fmt_rt)) << 16 |
               static_cast<std::uint16_t>(s.y_fmt_rt);
    }
    struct slot {
        lexed_chunk chunk;
        std::size_t lexed = none;  // under lock_: the chunk a thread lexed into it, by number
    };

    void read_ahead()
    {
        while (!all_read_ && !long_line_held_ && read_ - applied_ < slots_.size()) {
            lexed_chunk& chunk = slots_[read_ % slots_.size()].chunk;
            read_chunk(chunk);
            post(read_++, chunk);
        }
    }

    // The bytes the last chunk left over, then the file's, up to the last
    // line end that is surely whole: a CR as the very last byte may yet have
    // its LF in the next read, which is then passed over.
    void read_chunk(lexed_chunk& chunk)
    {
        if (!chunk.bytes) {
            chunk.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_bytes_);
            chunk.words.reserve(chunk_bytes_ + 1);
        }
        std::uint8_t* const data = chunk.bytes.get();
        std::copy(carry_.begin(), carry_.end(), data);
        std::size_t n = carry_.size();
        carry_.clear();
        chunk.last = chunk.long_line = false;
        while (n < chunk_bytes_) {
            std::size_t got = file_.take_bytes({data + n, chunk_bytes_ - n}, error_);
            if (got == 0) {
                chunk.length = n;
                chunk.last = all_read_ = true;
                return;
            }
            if (pending_cr_) {  // nothing is left over after a CR
                pending_cr_ = false;
                if (data[0] == '\n')
                    std::memmove(data, data + 1, --got);
            }
            n += got;
        }
        std::size_t cut = n;
        while (cut != 0 && !ends_line(data[cut - 1]))
            --cut;
        if (cut == 0) {
            chunk.length = n;
            chunk.long_line = long_line_held_ = true;
            return;
        }
        chunk.length = cut;
        pending_cr_ = cut == n && data[cut - 1] == '\r';
        all_read_ = data[cut - 1] == end_of_file_byte;
        carry_.assign(data + cut, data + n);
    }

    // A sleeping thread is woken only when more chunks wait than threads
    // are awake: waking one costs the caller's thread a system call.
    void post(std::size_t n, const lexed_chunk& chunk)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            posted_ = n + 1;
            wake = idle_ != 0 && posted_ - next_ > threads_.size() - idle_;
        }
        if (wake)
            posted_cv_.notify_one();
        else if (threads_.empty() && !chunk.last)
            for (unsigned i = 0; i < lexers_; ++i)
                threads_.emplace_back(&chunk_reader::lex_chunks, this);
    }

    // Rather than wait, the caller's thread lexes the next chunk no thread
    // has taken: chunk n itself when it gets there first.
    void wait_lexed(std::size_t n)
    {
        std::unique_lock<std::mutex> hold(lock_);
        while (slots_[n % slots_.size()].lexed != n) {
            if (next_ == posted_) {
                lexed_cv_.wait(hold);
                continue;
            }
            lex_next(hold);
        }
    }

    // The next chunk posted, lexed with the lock let go meanwhile, at the
    // scales of the last chunk applied: a format line is rare past the first.
    void lex_next(std::unique_lock<std::mutex>& hold)
    {
        const std::size_t n = next_++;
        slot& s = slots_[n % slots_.size()];
        hold.unlock();
        const std::uint32_t scales = scales_.load(std::memory_order_relaxed);
        lex(s.chunk, static_cast<std::int16_t>(scales >> 16), static_cast<std::int16_t>(scales & 0xffff));
        hold.lock();
        s.lexed = n;
    }

    // The rest of the line from the file, as the reader reads a line longer
    // than its buffer; false when the file ends with it.
    bool apply_long_line(const lexed_chunk& chunk, reader_state& s)
    {
        long_line rest(chunk, file_);
        act_on_line(rest, s, rest.read_char());
        file_.skip_line();
        ++s.line;
        long_line_held_ = false;
        return !file_.at_end();
    }

    void lex_chunks()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            auto work = [&] { return stopping_ || next_ < posted_ || !unprepared_.empty(); };
            if (!work()) {
                ++idle_;
                posted_cv_.wait(hold, work);
                --idle_;
            }
            if (stopping_)
                return;
            if (!unprepared_.empty()) {
                const records_block b = unprepared_.back();
                unprepared_.pop_back();
                hold.unlock();
                heap_.prepare(b.start, b.bytes);
                hold.lock();
                continue;
            }
            lex_next(hold);
            lexed_cv_.notify_one();
        }
    }

    // The caller's thread's:
    text_reader& file_;
    const std::size_t chunk_bytes_;
    const unsigned lexers_;           // the threads to start
    std::vector<std::uint8_t> carry_;  // the start of the line the last chunk was cut in
    bool pending_cr_ = false;         // the last chunk ended with a CR whose LF may come next
    bool all_read_ = false;           // the file's end, or a byte 26, read
    bool long_line_held_ = false;     // the start of a long line read: the file waits for its rest to be applied
    platform::file_error error_;      // a failure to read, told once all before it is applied
    record_block_watcher* const watched_;  // the watcher before this one
    platform::memory& heap_;          // read by every thread
    std::size_t read_ = 0;            // chunks read and posted
    std::size_t applied_ = 0;

    // Chunk n in slots_[n % size]; lexed_chunk says who holds it when.
    std::vector<slot> slots_;
    std::mutex lock_;
    std::condition_variable posted_cv_;  // a chunk posted, or the end
    std::condition_variable lexed_cv_;   // a chunk lexed
    std::size_t posted_ = 0;             // under lock_: chunks there to lex
    std::size_t next_ = 0;               // under lock_: the next chunk to lex
    std::size_t idle_ = 0;               // under lock_: threads waiting for a chunk
    bool stopping_ = false;              // under lock_
    struct records_block {
        void* start;
        std::size_t bytes;
    };
    std::vector<records_block> unprepared_;  // under lock_: blocks of records whose pages are to be made ready
    std::vector<std::thread> threads_;   // the caller's: started by post, joined by the destructor
    // The scales (digits right of the point of X, then Y) after the last
    // chunk applied: written by the caller's thread, read by every thread.
    std::atomic<std::uint32_t> scales_{0};
};

}  // namespace

void read_in_chunks(text_reader& file, reader_state& s, unsigned threads, std::size_t chunk_bytes)
{
    chunk_reader reader(file, std::max(threads, 1u), std::clamp<std::size_t>(chunk_bytes, 1, (std::size_t{1} << 24) - 1));
    reader.read(s);
}

}  // namespace gerber
