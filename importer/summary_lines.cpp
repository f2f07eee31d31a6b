/*
 * Formats the totals as the first line, then walks the notes by rising value, so their lines come
 * in a fixed order.
 */
#include "importer/summary_lines.h"

namespace importer {

std::vector<std::string> summary_lines(const summary& s)
{
    std::vector<std::string> lines{std::to_string(s.apertures) + " apertures, " + std::to_string(s.flashes) +
                                   " flashes, " + std::to_string(s.draws) + " draws, " +
                                   std::to_string(s.fill_draws) + " fill draws"};
    for (std::size_t i = 0; i < note_count; ++i) {
        const auto n = static_cast<note>(i);
        // A zero count adds no line, so with every note at zero the totals line stands alone.
        if (s.notes[n])
            lines.push_back(std::string(describe(n)) + ": " + std::to_string(s.notes[n]));
    }
    return lines;
}

}  // namespace importer
