// The reader's ways of taking lines, whole through a pointer, byte by byte
// and in chunks lexed on other threads, give the same lists, extents, counts,
// transcript and read error on random files handed out in random pieces.
#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "gerber/gerber_reader.h"
#include "gerber/plot_lists.h"
#include "platform/services.h"
#include "platform/stop_signal.h"
#include "support/test_platform.h"

namespace {

using testing_support::kavrolex_test;

// A file that hands out its bytes in pieces of random length, as a pipe or
// a network file system may; when told, it fails to read past a place.
class piecewise_file final : public platform::input_file {
public:
    piecewise_file(std::string bytes, unsigned seed, std::size_t fails_at = SIZE_MAX)
        : bytes_(std::move(bytes)), rng_(seed), readable_(std::min(fails_at, bytes_.size()))
    {
    }
    std::size_t read(std::span<std::uint8_t> into, platform::file_error& error) override
    {
        const std::size_t most = std::min(into.size(), readable_ - at_);
        if (most == 0 && readable_ < bytes_.size()) {
            error = {5, "plot.top", "Input/output error"};
            return 0;
        }
        const std::size_t n = most ? std::uniform_int_distribution<std::size_t>(1, most)(rng_) : 0;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::mt19937 rng_;
    std::size_t readable_;
    std::size_t at_ = 0;
};

// Lines of the dialect's words, numbers of every length and sign, blanks,
// stray and control bytes, every kind of line end, now and then a byte 26,
// and a few lines longer than the reader's buffer.
std::string random_plot(std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* const words[] = {"X", "Y", "D", "x", "y", "d", "G04", "S", "*", "%", "%FSLAX23Y23*%",
                                        "%FSLAX24Y25*%", "%FSLAX22Y26*%", "D01*", "D02*", "D03*", "D10*", "D11*",
                                        "D12*", "D120*", "M02*", "X5D10Y7D03*", "Y-40D11", "X1D01Y2D02", " ", "\t",
                                        "-", "+", "--5", "+-3"};
    static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    std::string text;
    const int lines = pick(1, 300);
    for (int l = 0; l < lines; ++l) {
        const int parts = pick(0, 8);
        for (int i = 0; i < parts; ++i) {
            switch (pick(0, 9)) {
            case 0: text += static_cast<char>(pick(0, 255)); break;
            case 1: case 2: case 3: text += std::to_string(pick(-99999, 99999)); break;
            case 4: text += std::to_string(pick(0, 2000000000)) + std::to_string(pick(0, 99999)); break;
            default: text += words[pick(0, std::size(words) - 1)]; break;
            }
        }
        if (pick(0, 150) == 0)
            text += std::string(static_cast<std::size_t>(pick(65530, 140000)), pick(0, 1) ? ' ' : '7') + "X12D03*";
        if (pick(0, 400) == 0)
            text += '\x1a';
        text += ends[pick(0, std::size(ends) - 1)];
    }
    if (pick(0, 1))
        text += "X5Y5D03*";  // a last line without a line end
    return text;
}

// A board's lines, as a plot file mostly holds them: aperture choices, moves,
// draws and flashes, now and then in another format, out of range, of an
// undefined aperture, or among lines the reader only reports.
std::string board_like_plot(std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* const formats[] = {"%FSLAX23Y23*%", "%FSLAX24Y24*%", "%FSLAX25Y22*%", "%FSLAX26Y23*%"};
    static const char* const odd[] = {"G04 note*", "S1*", "D120*", "D12*", "X40000Y5D03*", "Y-99999D01*",
                                      "X5D11Y7D03*", "X 12Y5D03*", "X-Y3D02*", "D2*", "Y9*", "M02*", ""};
    std::string text = formats[pick(0, 3)];
    text += "\r\n";
    const int lines = pick(1, 3000);
    for (int l = 0; l < lines; ++l) {
        const int kind = pick(0, 99);
        if (kind < 2)
            text += formats[pick(0, 3)];
        else if (kind < 6)
            text += odd[pick(0, std::size(odd) - 1)];
        else if (kind < 16)
            text += "D1" + std::to_string(pick(0, 1)) + "*";
        else
            text += "X" + std::to_string(pick(-3000, 3000)) + "Y" + std::to_string(pick(-3000, 3000)) + "D0" +
                    std::to_string(pick(1, 3)) + "*";
        text += "\r\n";
    }
    return text;
}

using read_way = std::function<std::int32_t(apertures::text_reader&)>;

read_way path(gerber::reader_path path)
{
    return [path](apertures::text_reader& file) { return gerber::read_gerber_file(file, path); };
}

read_way chunks(unsigned threads, std::size_t chunk_bytes)
{
    return [=](apertures::text_reader& file) { return gerber::read_gerber_in_chunks(file, threads, chunk_bytes); };
}

class reader_paths_test : public kavrolex_test {
protected:
    struct outcome {
        std::int32_t lines;
        std::string lists, transcript;
        gerber::extents box;
        gerber::counters count;
        int error;
    };
    // The file read with the nth allocation from the start of the reading
    // failing (0: none) and the file failing to read past `fails_at`.
    outcome read(const std::string& bytes, const read_way& way, unsigned pieces, std::uint64_t failing = 0,
                 std::size_t fails_at = SIZE_MAX)
    {
        reset_state();
        apertures::define_aperture(apertures::shape_round, 10, 10, 10, 0);
        apertures::define_aperture(apertures::shape_round, 11, 4, 4, 0);
        piecewise_file file(bytes, pieces, fails_at);
        apertures::text_reader reader(file);
        p.heap.fail_nth(failing);
        const std::int32_t lines = way(reader);
        p.heap.fail_nth(0);
        return {lines, plot_lists(), take_transcript(), gerber::plot_extents, gerber::plot_counters,
                reader.error().number};
    }
    void expect_same(const outcome& got, const outcome& plain)
    {
        EXPECT_EQ(got.lines, plain.lines);
        EXPECT_EQ(got.lists, plain.lists);
        EXPECT_EQ(got.transcript, plain.transcript);
        EXPECT_EQ(got.error, plain.error);
        const auto& [a, b] = std::pair{got.box, plain.box};
        EXPECT_TRUE(a.x_min == b.x_min && a.x_max == b.x_max && a.y_min == b.y_min && a.y_max == b.y_max);
        const auto& [c, d] = std::pair{got.count, plain.count};
        EXPECT_TRUE(c.flashes == d.flashes && c.point_draws == d.point_draws && c.vertical_draws == d.vertical_draws &&
                    c.horizontal_draws == d.horizontal_draws && c.diagonal_draws == d.diagonal_draws);
    }
};

TEST_F(reader_paths_test, whole_lines_read_as_the_bytes_do)
{
    std::mt19937 rng(20);
    for (int file = 0; file < 300; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        const std::string bytes = random_plot(rng);
        const outcome bytewise = read(bytes, path(gerber::reader_path::bytes), 1);
        const outcome whole = read(bytes, path(gerber::reader_path::whole_lines), static_cast<unsigned>(file) + 2);
        expect_same(whole, bytewise);
        if (HasFailure())
            return;
    }
}

// Chunks of a few bytes put their boundaries everywhere: inside a CR LF,
// just before a byte 26, inside lines longer than a chunk or the reader's
// buffer. Now and then a record cannot be had, or the file fails to read.
TEST_F(reader_paths_test, chunks_read_as_whole_lines_do)
{
    std::mt19937 rng(21);
    auto pick = [&](std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng); };
    const unsigned thread_counts[] = {1, 2, 3, 8};
    for (int file = 0; file < 400; ++file) {
        const std::string bytes = random_plot(rng);
        const unsigned threads = thread_counts[pick(0, 3)];
        const std::size_t chunk_bytes = pick(0, 3) ? pick(1, 64) : pick(65, 1 << 17);
        const std::uint64_t failing = pick(0, 3) ? 0 : pick(1, 3);
        const std::size_t fails_at = pick(0, 7) ? SIZE_MAX : pick(0, bytes.size());
        SCOPED_TRACE("file " + std::to_string(file) + ", " + std::to_string(threads) + " threads, chunks of " +
                     std::to_string(chunk_bytes) + ", allocation " + std::to_string(failing) + " failing, read failing at " +
                     std::to_string(fails_at));
        const auto pieces = static_cast<unsigned>(file);
        const outcome plain = read(bytes, path(gerber::reader_path::whole_lines), pieces + 1, failing, fails_at);
        expect_same(read(bytes, chunks(threads, chunk_bytes), pieces + 2, failing, fails_at), plain);
        if (HasFailure())
            return;
    }
}

// The lexing threads work out what most lines make; what the applying
// thread adds must be what it would have made, in the same order, whichever
// allocation fails and wherever the chunks start.
TEST_F(reader_paths_test, what_the_chunks_make_is_what_their_lines_make)
{
    std::mt19937 rng(22);
    auto pick = [&](std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng); };
    for (int file = 0; file < 200; ++file) {
        const std::string bytes = board_like_plot(rng);
        const unsigned threads = static_cast<unsigned>(pick(1, 4));
        const std::size_t chunk_bytes = pick(16, 4096);
        const std::uint64_t failing = pick(0, 2) ? 0 : pick(1, 12);
        SCOPED_TRACE("file " + std::to_string(file) + ", " + std::to_string(threads) + " threads, chunks of " +
                     std::to_string(chunk_bytes) + ", allocation " + std::to_string(failing) + " failing");
        const auto pieces = static_cast<unsigned>(file);
        const outcome plain = read(bytes, path(gerber::reader_path::whole_lines), pieces + 1, failing);
        expect_same(read(bytes, chunks(threads, chunk_bytes), pieces + 2, failing), plain);
        if (HasFailure())
            return;
    }
}

TEST_F(reader_paths_test, every_chunk_size_cuts_line_ends_alike)
{
    const std::string bytes = "D10*\r\nX1Y2D03*\r\rX3D01\n\rY-4D01*\r\n\nD120*\r" + std::string(70, '7') +
                              "\r\nX5Y6D03*\x1a\nX7Y8D03*\n";
    const outcome plain = read(bytes, path(gerber::reader_path::whole_lines), 1);
    EXPECT_EQ(plain.lines, 10);
    for (std::size_t chunk_bytes = 1; chunk_bytes <= bytes.size() + 1; ++chunk_bytes)
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " + std::to_string(chunk_bytes));
            expect_same(read(bytes, chunks(threads, chunk_bytes), static_cast<unsigned>(chunk_bytes)), plain);
        }
}

// The test heap, whose allocations past the first few wait until a thread
// has made a block ready, so that a loaded machine cannot end the read before
// the threads get to one; a reader that never asks gives up the wait after a
// minute and fails the count below.
class heap_waiting_for_prepare final : public platform::memory {
public:
    explicit heap_waiting_for_prepare(platform::failing_memory& inner) : inner_(inner), before_(inner.prepared()) {}
    void* allocate(std::size_t bytes) override
    {
        if (++calls_ > 4) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (inner_.prepared() == before_ && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return inner_.allocate(bytes);
    }
    void release(void* block, std::size_t bytes) override { inner_.release(block, bytes); }
    platform::memory_report report() override { return inner_.report(); }
    void prepare(void* block, std::size_t bytes) override { inner_.prepare(block, bytes); }

private:
    platform::failing_memory& inner_;
    const std::size_t before_;
    int calls_ = 0;  // the applying thread's alone
};

// The threads are handed each block of records the reading takes, to have
// its pages made ready; they may leave the last ones once the reading is over.
TEST_F(reader_paths_test, new_blocks_of_records_are_made_ready_on_the_threads)
{
    std::string bytes = "D10*\r\n";
    for (int i = 0; i < 20000; ++i)
        bytes += "X" + std::to_string(i % 3000) + "Y5D0" + std::to_string(1 + i % 3) + "*\r\n";
    reset_state();
    apertures::define_aperture(apertures::shape_round, 10, 10, 10, 0);
    const std::uint64_t calls = p.heap.calls();
    const std::size_t prepared = p.heap.prepared();
    std::unique_ptr<platform::input_file> file = platform::memory_input(bytes);
    apertures::text_reader reader(*file);
    {
        heap_waiting_for_prepare waiting(p.heap);
        platform::services set = platform::installed();
        set.heap = &waiting;
        platform::scoped_services installed(set);
        gerber::read_gerber_in_chunks(reader, 3, 4096);
    }
    const std::uint64_t blocks = p.heap.calls() - calls;
    EXPECT_EQ(blocks, 14u) << "blocks of 64 to 4096 records, for flashes and for draws";
    EXPECT_GT(p.heap.prepared() - prepared, 0u);
    EXPECT_LE(p.heap.prepared() - prepared, blocks);
}

// A console that stops the program at its nth line, as a stop signal does.
class stopping_console final : public platform::console {
public:
    explicit stopping_console(int lines) : left_(lines) {}
    void write_text(std::string_view) override {}
    void write_int(std::int64_t, int) override {}
    void end_line() override
    {
        if (--left_ == 0)
            throw platform::stop_request{15};
    }
    std::optional<std::string> read_line() override { return std::nullopt; }

private:
    int left_;
};

// The stop leaves the reader with its threads ended, whether they are
// lexing, waiting for chunks, or not yet started.
TEST_F(reader_paths_test, a_stop_while_reading_in_chunks_ends_the_threads)
{
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += i % 7 ? "X" + std::to_string(i) + "Y5D03*\r\n" : "D120*\r\n";
    for (int stop_at : {1, 2, 40, 400}) {
        stopping_console stopping(stop_at);
        platform::services set = platform::installed();
        set.con = &stopping;
        platform::scoped_services stopped(set);
        std::unique_ptr<platform::input_file> file = platform::memory_input(bytes);
        apertures::text_reader reader(*file);
        EXPECT_THROW(gerber::read_gerber_in_chunks(reader, 4, 256), platform::stop_request) << stop_at;
    }
    const outcome plain = read(bytes, path(gerber::reader_path::whole_lines), 1);
    expect_same(read(bytes, chunks(4, 256), 2), plain);
}

}  // namespace
