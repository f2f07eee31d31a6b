#include "importer/command_feed.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "importer/error.h"
#include "platform/stopped_threads.h"

namespace importer {

namespace {

constexpr std::size_t chunk_bytes = 32 << 10;  // text a thread parses at once
// Commands a chunk has room for at its first use, made by the thread that
// parses it then rather than by the caller's, which would wait for them:
// most chunks need no more.
constexpr std::size_t chunk_commands = chunk_bytes / 16;
// Chunks from the start that the caller parses itself. A thread's first
// chunk takes it several times as long as its others (the room for its
// commands is new), and the caller waited for a thread's start and its first
// chunk longer than it takes to parse two.
constexpr std::size_t caller_chunks = 2;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The first place from `at` on that follows a line end and its blanks: where
// the next statement most likely starts. The end of the text if none.
std::size_t cut_from(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        const void* end = std::memchr(text.data() + at, '\n', text.size() - at);
        if (!end)
            break;
        at = static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1;
        while (at < text.size() && blank(text[at]))
            ++at;
        if (at < text.size())
            return at;
    }
    return text.size();
}

// The commands of the statements that start in [from, stop), parsed in
// the format assumed there; their lines count from the chunk's start.
struct chunk {
    std::size_t from = 0, stop = 0;
    command::format assumed;
    std::vector<typed_command> commands;
    std::size_t count = 0;     // of commands, from the front
    std::exception_ptr fault;  // what stopped the parser after them
    bool ended = false;        // the last of them is the end of the file
    std::size_t end = 0;       // where the parser stopped, at `stop` or past it
    int lines = 0;             // line ends from `from` to `end`
    command::format format;    // the format the chunk leaves
    std::size_t seen = 0;      // how much of the text the parser was given

    void parse(std::string_view text)
    {
        count = 0;
        fault = nullptr;
        ended = false;
        seen = text.size();
        parser p(text, from, stop, assumed);
        try {
            if (commands.empty())
                commands.resize(chunk_commands);
            for (;; ++count) {
                if (count == commands.size())
                    commands.emplace_back();
                if (!p.next(commands[count]))
                    break;
                if (std::holds_alternative<command::end_of_file>(commands[count].what)) {
                    ended = true;
                    ++count;
                    return;  // nothing after the end is read
                }
            }
        } catch (...) {
            fault = std::current_exception();
            return;
        }
        end = p.position();
        lines = p.lines_passed();
        format = p.format();
    }

    // Whether the whole text could have been parsed otherwise: the parser
    // stopped on a fault (perhaps the end of what it was given, perhaps a
    // thread's want of memory) or read to the end of what it was given.
    bool in_doubt(std::size_t whole) const { return fault || (!ended && seen < whole && end >= seen); }
};

}  // namespace

// The text is cut into chunks at likely starts of statements; the caller
// parses the first few, and threads the others in turn, each in the format
// the first leaves, while the caller reads them in order. A chunk is the
// caller's from the time it is parsed until it is taken; where it does not
// start where the one before it stopped, or not in the format that one
// leaves, or its thread stopped short of its end, the caller parses it again
// from there, so that what is given is what one parser reading the whole
// text would give.
class command_feed::ahead {
public:
    ahead(std::string_view text, unsigned threads) : text_(text), slots_(2 * threads + 2)
    {
        // The caller's chunks are kept for it before any thread starts.
        slot& first = claim();
        for (std::size_t n = 1; n < caller_chunks; ++n)
            claim();
        // As many as the system gives: what is parsed does not depend on how many.
        try {
            for (unsigned i = 0; i < threads; ++i)
                threads_.emplace_back(&ahead::parse_chunks, this);
        } catch (...) {
        }
        if (threads_.empty())
            return;
        // The first is parsed here while the threads start: they parse the
        // others in the format it leaves.
        first.c.parse(within_reach(first.c.stop));
        std::lock_guard<std::mutex> hold(lock_);
        first.parsed = 0;
        first_parsed_ = true;
        first_format_ = first.c.format;
        free_cv_.notify_all();
    }
    bool parsing() const { return !threads_.empty(); }
    ~ahead()
    {
        platform::stop_and_join(lock_, stopping_, free_cv_, threads_);
    }

    const typed_command* next()
    {
        for (;;) {
            if (at_ < count_) {
                typed_command& c = current_->commands[at_++];
                c.line += base_;
                return &c;
            }
            if (current_) {
                if (current_->fault) {
                    try {
                        std::rethrow_exception(current_->fault);
                    } catch (const import_error& e) {
                        throw import_error(e.line + base_, e.what());
                    }
                }
                if (current_->ended || current_->stop >= text_.size())
                    return nullptr;
                from_ = current_->end;
                format_ = current_->format;
                base_ += current_->lines;
                std::lock_guard<std::mutex> hold(lock_);
                taken_ = ++reading_;
                free_cv_.notify_one();
            }
            take(reading_);
        }
    }

private:
    struct slot {
        // The thread's that took its number until `parsed` is that number,
        // then the caller's until taken_ passes it; one of the caller's own
        // chunks is the caller's throughout.
        chunk c;
        std::size_t parsed = none;  // under lock_: the chunk parsed into it for the caller, by number
    };
    static constexpr std::size_t none = ~std::size_t{0};

    // Chunk n for the caller, parsed again where it does not follow on; the
    // caller's own after the first are parsed only here.
    void take(std::size_t n)
    {
        slot& s = slots_[n % slots_.size()];
        const bool own = n < caller_chunks;
        if (!own) {
            std::unique_lock<std::mutex> hold(lock_);
            parsed_cv_.wait(hold, [&] { return s.parsed == n; });
        }
        current_ = &s.c;
        if ((own && n > 0) || current_->from != from_ || !(current_->assumed == format_) ||
            current_->in_doubt(text_.size())) {
            current_->from = from_;  // past its stop when the one before read a statement through it
            current_->assumed = format_;
            current_->parse(text_);
        }
        at_ = 0;
        count_ = current_->count;
    }

    // The next chunk cut from the text for whoever parses it, under lock_
    // once a thread has started.
    slot& claim()
    {
        const std::size_t n = next_++;
        slot& s = slots_[n % slots_.size()];
        s.c.from = cut_;
        s.c.stop = cut_ = cut_from(text_, cut_ + chunk_bytes);
        s.c.assumed = first_format_;
        if (cut_ < text_.size())
            free_cv_.notify_one();  // more to parse for another thread
        return s;
    }

    // The text a chunk that stops at `stop` is parsed in: at most a chunk
    // past the stop, as where a statement runs on further, a comment of many
    // lines, every chunk it covers would read it to its end.
    std::string_view within_reach(std::size_t stop) const
    {
        return text_.substr(0, std::min(text_.size(), stop + chunk_bytes));
    }

    void parse_chunks()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            // The others are parsed in the format the first leaves, once
            // the caller has parsed it.
            free_cv_.wait(hold, [&] {
                return stopping_ || cut_ >= text_.size() || (next_ < taken_ + slots_.size() && first_parsed_);
            });
            if (stopping_ || cut_ >= text_.size())
                return;
            const std::size_t n = next_;
            slot& s = claim();
            hold.unlock();
            s.c.parse(within_reach(s.c.stop));
            hold.lock();
            s.parsed = n;
            parsed_cv_.notify_one();
        }
    }

    const std::string_view text_;
    // The caller's:
    chunk* current_ = nullptr;  // in slots_, the chunk read
    std::size_t at_ = 0, count_ = 0;  // its next command, and how many it holds
    std::size_t reading_ = 0;         // its number
    std::size_t from_ = 0;            // where the chunk read stopped, so where the next starts
    command::format format_;          // the format it left
    int base_ = 0;                    // line ends before the chunk read

    // Chunk n in slots_[n % size].
    std::vector<slot> slots_;
    std::mutex lock_;
    std::condition_variable free_cv_;    // a slot free, the first chunk parsed, or the stop
    std::condition_variable parsed_cv_;  // a chunk parsed
    std::size_t cut_ = 0;                // under lock_: where the next chunk starts
    std::size_t next_ = 0;               // under lock_: the next chunk to parse
    std::size_t taken_ = 0;              // under lock_: chunks the caller is done with
    bool first_parsed_ = false;          // under lock_
    command::format first_format_;       // under lock_: what the first chunk left
    bool stopping_ = false;              // under lock_
    std::vector<std::thread> threads_;   // the caller's: started by the constructor, joined by the destructor
};

command_feed::command_feed(std::string_view text, unsigned threads) : parser_(text)
{
    if (threads)
        ahead_ = std::make_unique<ahead>(text, threads);
    if (ahead_ && !ahead_->parsing())
        ahead_.reset();  // no thread could be had: parsed as asked for
}

command_feed::~command_feed() = default;

const typed_command* command_feed::next()
{
    if (ahead_)
        return ahead_->next();
    if (ended_ || !parser_.next(current_))
        return nullptr;
    ended_ = std::holds_alternative<command::end_of_file>(current_.what);
    return &current_;
}

}  // namespace importer
