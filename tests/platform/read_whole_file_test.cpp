// Reading a whole file straight into room for the size it tells, checked
// against reading it a byte at a time: files that grow or shrink after their
// size was told, that tell none, that fail part-way, or pass the most asked.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace {

// Bytes given in pieces of a random size up to `piece`, that tell `hint` as
// their size and fail once `fail_at` of them are read.
class told_file final : public platform::input_file {
public:
    told_file(std::string bytes, std::size_t hint, std::size_t fail_at, std::size_t piece, unsigned seed)
        : bytes_(std::move(bytes)), hint_(hint), fail_at_(fail_at), piece_(piece), random_(seed)
    {
    }
    std::size_t read(std::span<std::uint8_t> into, platform::file_error& error) override
    {
        if (pos_ >= fail_at_) {
            error = {5, "told", "Input/output error"};
            return 0;
        }
        std::size_t n = std::min({into.size(), bytes_.size() - pos_, fail_at_ - pos_,
                                  1 + static_cast<std::size_t>(random_() % piece_)});
        std::memcpy(into.data(), bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::size_t size_hint() const override { return hint_; }

private:
    std::string bytes_;
    std::size_t hint_, fail_at_, piece_;
    std::size_t pos_ = 0;
    std::mt19937 random_;
};

// The plain reading: a byte at a time until the end, a failure, or more
// than `most`.
platform::file_error plain(platform::input_file& file, std::string& text, std::size_t most)
{
    platform::file_error error;
    text.clear();
    std::uint8_t byte;
    while (text.size() <= most && file.read({&byte, 1}, error))
        text += static_cast<char>(byte);
    return error;
}

TEST(read_whole_file, gives_the_bytes_or_the_failure_reading_byte_by_byte_gives)
{
    std::mt19937 random(27);
    constexpr std::size_t never = ~std::size_t{0};
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t sizes[] = {0, 1, 4095, 4096, 4097, 70000};
        const std::size_t size = sizes[random() % std::size(sizes)];
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        // Told: nothing (a pipe), the size, less (it grew), more (it shrank), far more.
        const std::size_t hints[] = {0, size, size / 2, size + 1 + random() % 5000, size + (std::size_t{1} << 20)};
        const std::size_t hint = hints[random() % std::size(hints)];
        // The most asked for: all, about the size, or less.
        const std::size_t mosts[] = {never, size, size ? size - 1 : 0, size / 3, size + 1};
        const std::size_t most = mosts[random() % std::size(mosts)];
        // A failure before or after the most asked for is read, or none.
        const std::size_t fail_at = random() % 3 == 0 ? random() % (size + 1) : never;
        const std::size_t piece = random() % 2 ? 7 : 1 << 17;
        const unsigned seed = static_cast<unsigned>(random());

        told_file a(bytes, hint, fail_at, piece, seed), b(bytes, hint, fail_at, piece, seed);
        std::string fast = "earlier text", slow;
        const platform::file_error fast_error = platform::read_whole_file(a, fast, most);
        const platform::file_error slow_error = plain(b, slow, most);
        const std::string where = "trial " + std::to_string(trial) + ": size " + std::to_string(size) + ", told " +
                                  std::to_string(hint) + ", most " + std::to_string(most) + ", failing at " +
                                  std::to_string(fail_at);
        if (slow.size() > most) {  // too large either way; how much more was read may differ
            EXPECT_TRUE(fast.size() > most || fast_error) << where;
            EXPECT_TRUE(fast.compare(0, most + 1, slow) == 0) << where;
            continue;
        }
        EXPECT_EQ(fast_error.number, slow_error.number) << where;
        EXPECT_EQ(fast_error.text, slow_error.text) << where;
        EXPECT_EQ(fast.size(), slow.size()) << where;
        EXPECT_TRUE(fast == slow) << where;  // the bytes are not shown: they are random
    }
}

}  // namespace
