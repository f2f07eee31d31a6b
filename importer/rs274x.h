// RS-274X text converted in memory into the plot dialect: an aperture list,
// a plot file, and a summary of what it took.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "importer/error.h"

namespace importer {

// What the summary counts beside the features: each thing approximated,
// adjusted, merged or left out.
enum class note {
    arc_chords,
    macro_made_round,
    flash_filled,
    draw_filled,
    draw_width_adjusted,
    cut_by_clear,
    surplus_filled,
    primitive_left_out,
    parameter_left_out,
    count
};
constexpr std::size_t note_count = static_cast<std::size_t>(note::count);

// The summary's words for a note.
std::string_view describe(note n);

struct note_counts {
    std::array<long, note_count> counts{};
    long& operator[](note n) { return counts[static_cast<std::size_t>(n)]; }
    long operator[](note n) const { return counts[static_cast<std::size_t>(n)]; }
};

struct summary {
    long apertures = 0, flashes = 0, draws = 0, fill_draws = 0;
    note_counts notes;
};

// The most the importer takes and builds: far beyond any real board, and
// small enough that every file within them is read in bounded time and
// memory. Beyond any of them a file is refused, naming the line.
namespace limits {
constexpr std::size_t input = 64u << 20;  // bytes of text
constexpr double reach = 32767;           // mils from the origin to any place, and any size: what the dialect holds
constexpr std::size_t apertures = 4096;   // D-codes defined
constexpr int repeats = 10000;            // copies of a step and repeat in each direction
constexpr long features = 1'000'000;      // flashes and draws, and the copies a step and repeat makes
constexpr long dot_work = 4'000'000;      // lines of dots for fills and exact shapes (see dot_budget)
constexpr std::size_t macro_text = 8u << 20;  // bytes of macro statements evaluated, over all definitions
}  // namespace limits

struct conversion {
    std::string apertures;  // the aperture list, CR LF line ends
    std::string plot;       // the plot file
    summary counts;
};

// The work a conversion may take for dots. The fuzz targets give less, so
// that an input at the limit is refused in milliseconds and the limit's
// paths are tried as often as any other.
struct dot_limit {
    long lines = limits::dot_work;
};

// Throws import_error for a file it cannot read or a board the dialect
// cannot hold. It parses on up to `threads` threads, the caller's among
// them, and merges a large set of dots on as many as fill_threads gives;
// what it gives does not depend on how many.
conversion convert_rs274x(std::string_view text, dot_limit within = {}, unsigned threads = 1);

}  // namespace importer
