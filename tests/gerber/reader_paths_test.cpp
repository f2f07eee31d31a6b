// The reader's two ways of taking lines, whole through a pointer and byte by
// byte, give the same lists, extents, counts and transcript on random files
// handed out in random pieces.
#include <algorithm>
#include <random>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "gerber/gerber_reader.h"
#include "gerber/plot_lists.h"
#include "support/test_platform.h"

namespace {

using testing_support::kavrolex_test;

// A file that hands out its bytes in pieces of random length, as a pipe or
// a network file system may.
class piecewise_file final : public platform::input_file {
public:
    piecewise_file(std::string bytes, unsigned seed) : bytes_(std::move(bytes)), rng_(seed) {}
    std::size_t read(std::span<std::uint8_t> into, platform::file_error&) override
    {
        const std::size_t most = std::min(into.size(), bytes_.size() - at_);
        const std::size_t n = most ? std::uniform_int_distribution<std::size_t>(1, most)(rng_) : 0;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
    std::mt19937 rng_;
};

// Lines of the dialect's words, numbers of every length and sign, blanks,
// stray and control bytes, every kind of line end, now and then a byte 26,
// and a few lines longer than the reader's buffer.
std::string random_plot(std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* const words[] = {"X", "Y", "D", "x", "y", "d", "G04", "S", "*", "%", "%FSLAX23Y23*%",
                                        "%FSLAX24Y25*%", "D01*", "D02*", "D03*", "D10*", "D11*", "D120*", "M02*",
                                        " ", "\t", "-", "+", "--5", "+-3"};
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

class reader_paths_test : public kavrolex_test {
protected:
    struct outcome {
        std::int32_t lines;
        std::string lists, transcript;
        gerber::extents box;
        gerber::counters count;
    };
    outcome read(const std::string& bytes, gerber::reader_path path, unsigned pieces)
    {
        reset_state();
        apertures::define_aperture(apertures::shape_round, 10, 10, 10, 0);
        apertures::define_aperture(apertures::shape_round, 11, 4, 4, 0);
        piecewise_file file(bytes, pieces);
        apertures::text_reader reader(file);
        const std::int32_t lines = gerber::read_gerber_file(reader, path);
        return {lines, plot_lists(), take_transcript(), gerber::plot_extents, gerber::plot_counters};
    }
};

TEST_F(reader_paths_test, whole_lines_read_as_the_bytes_do)
{
    std::mt19937 rng(20);
    for (int file = 0; file < 300; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        const std::string bytes = random_plot(rng);
        const outcome bytewise = read(bytes, gerber::reader_path::bytes, 1);
        const outcome whole = read(bytes, gerber::reader_path::whole_lines, static_cast<unsigned>(file) + 2);
        EXPECT_EQ(whole.lines, bytewise.lines);
        EXPECT_EQ(whole.lists, bytewise.lists);
        EXPECT_EQ(whole.transcript, bytewise.transcript);
        const auto& [a, b] = std::pair{whole.box, bytewise.box};
        EXPECT_TRUE(a.x_min == b.x_min && a.x_max == b.x_max && a.y_min == b.y_min && a.y_max == b.y_max);
        const auto& [c, d] = std::pair{whole.count, bytewise.count};
        EXPECT_TRUE(c.flashes == d.flashes && c.point_draws == d.point_draws && c.vertical_draws == d.vertical_draws &&
                    c.horizontal_draws == d.horizontal_draws && c.diagonal_draws == d.diagonal_draws);
        if (HasFailure())
            return;
    }
}

}  // namespace
