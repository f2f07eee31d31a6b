// Each fault's smallest input gives its sound result: the dialect apertures
// it stamps with, the dots it fills, probe dots set or clear, or a refusal.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "importer/board.h"
#include "importer/dialect_writer.h"
#include "support/importer_dots.h"
#include "support/importer_fault_cases.h"

namespace {

using namespace importer;

// A dot can come from the region fills, a flash or a draw, and one source having it is enough. It
// is clear when none of the three has it, so a minus probe searches them all.
bool covered(const board& b, int x, int y)
{
    auto in = [x, y](const span_set& s) { return test_dots::has(s, x, y); };
    if (in(b.fills))
        return true;
    for (const auto& f : b.flashes)
        if (in(dots_of(b, f)))
            return true;
    for (const auto& d : b.draws)
        if (in(dots_of(b, d)))
            return true;
    return false;
}

TEST(fault_cases, each_gives_its_sound_result)
{
    // A case is either a refusal or a board. When it has a message, the text must throw that exact
    // wording and the case's other expectations are not looked at.
    for (const fault_cases::fault_case& c : fault_cases::cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(fault_cases::header) + std::string(c.text);
        if (c.message) {
            try {
                read_rs274x(text);
                ADD_FAILURE() << "no refusal";
            } catch (const import_error& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            continue;
        }
        const board b = read_rs274x(text);
        std::string apertures;  // those stamping, in order of first use
        for (std::size_t i = 0; i < b.apertures.size(); ++i) {
            const dialect_aperture& a = b.apertures[i];
            // Features name their aperture by its index in b.apertures, so an aperture that was
            // defined but neither flashed nor drawn with is left out of the list.
            auto uses = [i](const auto& feature) { return feature.aperture == static_cast<int>(i); };
            if (std::any_of(b.flashes.begin(), b.flashes.end(), uses) || std::any_of(b.draws.begin(), b.draws.end(), uses))
                apertures += std::string(1, a.shape) + " " + std::to_string(a.size1) + " " + std::to_string(a.size2) +
                             " " + std::to_string(a.size3) + "\n";
        }
        EXPECT_EQ(apertures, c.apertures);
        // A negative count means the case makes no claim about fills. Otherwise 2% is allowed for
        // rounding at the edges: 1000 expected dots accept 980 to 1020, while 0 accepts nothing
        // but 0.
        if (c.fill_dots >= 0) {
            EXPECT_NEAR(static_cast<double>(b.fills.dots()), static_cast<double>(c.fill_dots),
                        0.02 * static_cast<double>(c.fill_dots));
        }
        // Probes are separated by blanks and end in their expectation: "12,-3+" reads x = 12 and y
        // = -3, and the final '+' wants the dot set. Another last character wants it clear.
        std::istringstream probes(c.probes);
        for (std::string probe; probes >> probe;) {
            int x = 0, y = 0;
            char comma = 0;
            std::istringstream(probe) >> x >> comma >> y;
            EXPECT_EQ(covered(b, x, y), probe.back() == '+') << "at " << probe;
        }
    }
}

TEST(fault_cases, the_summary_counts_what_it_adjusted_filled_and_left_out)
{
    // D10 serves both draws and a flash, so it becomes two apertures, one adjusted for strokes and
    // one at its own size; D11 makes the third. In the second text six parameters go in and four
    // are counted, as IOA0B0 and MIA0B0 ask for nothing.
    const std::string h = fault_cases::header;
    const summary draws = convert_rs274x(h + "%ADD10C,0.007*%%ADD11C,0.009*%D10*X0Y0D02*X100Y0D01*X200Y0D01*"
                                             "D11*X300Y0D01*D10*X0Y0D03*M02*").counts;
    EXPECT_EQ(draws.notes[note::draw_width_adjusted], 2) << "two 7-mil draws; the 9-mil one strokes right";
    EXPECT_EQ(draws.apertures, 3) << "the 7-mil flash keeps its size";
    const summary old = convert_rs274x(h + "%IOA0.5B0*%%IOA0B0*%%IJA0.1B0*%%KOC*%%IFother.gbr*%%MIA0B0*%"
                                           "%ADD10C,0.051*%D10*X0Y0D03*M02*").counts;
    EXPECT_EQ(old.notes[note::parameter_left_out], 4) << "a zero offset does nothing and is not counted";
}

}  // namespace
