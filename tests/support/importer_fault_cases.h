// The smallest inputs that showed the importer's faults, each with what it
// must now give: the dialect apertures it stamps with, the dots it fills,
// dots that must be set (+) or clear (-), or the message it must refuse with.
// The real-board test also plots each and compares it with a general viewer.
#pragma once

#include <string_view>

namespace fault_cases {

using namespace std::string_view_literals;

struct fault_case {
    const char* name;
    std::string_view text;  // after the common header; it may hold NUL bytes
    const char* apertures; // the dialect apertures, one "C 51 51 0" a line
    long fill_dots;        // within 2%; -1 when not counted
    const char* probes;    // "x,y+ x,y-": dots set and clear, in mils
    const char* message;   // the refusal, or nullptr
    bool viewer;           // false where the viewer cannot show it (said why)
};

inline constexpr const char* header = "%FSLAX24Y24*%\n%MOIN*%\n";

inline constexpr fault_case cases[] = {
    // Large apertures are filled exactly, holes with them.
    {"large_circle", "%ADD10C,0.5*%\nD10*\nX0Y0D03*\nM02*\n", "", 196350, "249,0+ 0,-249+ 252,0-", nullptr, true},
    {"large_circle_hole", "%ADD10C,0.5X0.2*%\nD10*\nX0Y0D03*\nM02*\n", "", 164934, "200,0+ 90,0-", nullptr, true},
    {"large_rectangle", "%ADD10R,0.3X0.25*%\nD10*\nX0Y0D03*\nM02*\n", "", 75000, "149,124+ 151,0-", nullptr, true},
    // A comment starting with a digit, the character set, padding after the end.
    {"comment_digit", "G04 2 layers*\n%ADD10C,0.051*%\nD10*\nX0Y0D03*\nM02*\n", "C 51 51 0\n", 0, "", nullptr, true},
    {"character_set", "%ICAS*%\n%ADD10C,0.051*%\nD10*\nX0Y0D03*\nM02*\n", "C 51 51 0\n", 0, "", nullptr, true},
    {"after_the_end", "%ADD10C,0.051*%\nD10*\nX0Y0D03*\nM02*\n\0\0\0\0"sv, "C 51 51 0\n", 0, "", nullptr, true},
    // Polygons, and holes in every shape.
    {"polygon", "%ADD10P,0.2X3*%\nD10*\nX0Y0D03*\nM02*\n", "", 12990, "99,0+ -49,85+ -55,0-", nullptr, true},
    {"polygon_hole", "%ADD10P,0.2X6X15X0.05*%\nD10*\nX0Y0D03*\nM02*\n", "", 24018, "60,0+ 0,0-", nullptr, true},
    {"rectangle_hole", "%ADD10R,0.1X0.1X0.05*%\nD10*\nX0Y0D03*\nM02*\n", "", 8036, "45,45+ 0,0- 20,0-", nullptr, true},
    {"obround_hole", "%ADD10O,0.2X0.1X0.05*%\nD10*\nX0Y0D03*\nM02*\n", "", 15891, "95,0+ 0,0-", nullptr, true},
    // Overlapping contours of one region: their union.
    {"region_union",
     "G36*\nX0Y0D02*\nX1000Y0D01*\nX1000Y1000D01*\nX0Y1000D01*\nX0Y0D01*\n"
     "X500Y500D02*\nX1500Y500D01*\nX1500Y1500D01*\nX500Y1500D01*\nX500Y500D01*\nG37*\nM02*\n",
     "", 17500, "75,75+ 149,149+ 0,100-", nullptr, true},
    // A negative image: its bounds filled, the objects clear.
    {"negative", "%IPNEG*%\n%ADD10C,0.1*%\nD10*\nX0Y0D03*\nX5000Y2000D03*\nM02*\n", "", 165193, "250,100+ 0,0- 500,200- -50,-50+", nullptr, true},
    // A thermal off the origin and turned: its gaps turn once, about the origin.
    {"thermal_turned", "%AMTH*7,0.1,0.1,0.1,0.08,0.02,45*%\n%ADD10TH*%\nD10*\nX0Y0D03*\nM02*\n", "", 2030,
     "45,141+ 32,173- -32,109- 32,109-", nullptr, false},  // a ring 10 mils wide: the viewer sets its half-covered edges
    {"thermal_wide", "%AMTH*7,0,0,0.4,0.25,0.06,30*%\n%ADD10TH*%\nD10*\nX0Y0D03*\nM02*\n", "", -1, "", nullptr, true},
    // Round draws: the size whose stroke comes nearest the width.
    {"draw_7_mils", "%ADD10C,0.007*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nX10000Y5000D01*\nM02*\n", "C 6 6 0\n", 0,
     "500,3+ 500,4-", nullptr, true},
    {"draw_8_mils", "%ADD10C,0.008*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n", "C 8 8 0\n", 0, "", nullptr,
     false},  // an even width: a stroke is an odd number of dots
    // Off the axes: the size whose stroke along the draw comes nearest, or
    // an exact fill where none comes within a dot (here 6.4 or 9.2 dots for 7.9).
    {"draw_diagonal_nearest", "%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y10000D01*\nM02*\n", "C 9 9 0\n", 0, "", nullptr,
     false},  // the viewer strokes a 10-mil line at 45 degrees 10.6 dots wide
    {"draw_diagonal_filled", "%ADD10C,0.00787*%\nD10*\nX0Y0D02*\nX10000Y10000D01*\nM02*\n", "", 11180,
     "500,505+ 500,507- 0,0+", nullptr, true},
    // Flashes stamped where the plotter centres them: an even circle a line
    // below its place, a rectangle on the dots its exact shape covers.
    // (The viewer draws every flash an even number of dots across, on a whole mil: 34 for 35.4.)
    {"flash_even_circle", "%ADD10C,0.006*%\nD10*\nX0Y0D03*\nM02*\n", "C 6 6 0\n", 0, "0,-3+ 0,3+ 0,4-", nullptr, false},
    {"flash_rectangle_on_its_dots", "%ADD10R,0.0354X0.0354*%\nD10*\nX5Y0D03*\nM02*\n", "R 36 35 0\n", 0,
     "18,0+ -17,0+ 19,0- -18,0- 0,17+ 0,-17+ 0,18- 0,-18-", nullptr, false},
    {"flash_and_draw_twins", "%ADD10C,0.007*%\nD10*\nX0Y0D03*\nX0Y0D02*\nX1000Y0D01*\nM02*\n", "C 7 7 0\nC 6 6 0\n", 0,
     "", nullptr, true},
    // Load rotation, scaling and mirroring of apertures.
    {"load_transforms",
     "%ADD10R,0.2X0.05*%\n%LR30*%\nD10*\nX0Y0D03*\n%LR0*%%LS2*%X5000Y0D03*\n%LS1*%%LMXY*%X10000Y0D03*\nM02*\n",
     "R 400 100 0\nR 200 50 0\n", 10000, "-80,-49+ 80,49+ 80,-49-", nullptr, false},  // the viewer leaves LR, LS, LM out
    // Aperture blocks, flashed dark and then clear over one of them.
    {"aperture_block",
     "%ADD10C,0.051*%\n%ABD12*%\nD10*\nX0Y0D03*\nX10000Y0D03*\nG36*\nX0Y5000D02*\nX10000Y5000D01*\n"
     "X10000Y8000D01*\nX0Y5000D01*\nG37*\n%AB*%\nD12*\nX0Y0D03*\nX0Y30000D03*\n%LPC*%X0Y30000D03*\nM02*\n",
     "C 51 51 0\n", 150000, "900,600+ 900,3600- 0,3000- 1000,0+", nullptr, true},
    // Clear objects cut flashes and draws.
    {"clear_over_features",
     "%ADD10C,0.1*%\nD10*\nX0Y0D03*\nX0Y0D02*\nX20000Y0D01*\n%LPC*%\nG36*\nX-1000Y-200D02*\nX21000Y-200D01*\n"
     "X21000Y200D01*\nX-1000Y200D01*\nG37*\nM02*\n",
     "", 123854, "1000,0- 0,0- 1000,40+ 2040,25+", nullptr, true},
    // The image parameters applied, old commands read.
    {"image_mirror", "%MIA1*%\n%AMTRI*4,1,3,0,0,0.2,0,0,0.1,0,0,0*%\n%ADD10TRI*%\nD10*\nX0Y0D03*\nX3000Y500D03*\nM02*\n",
     "", 20000, "-50,20+ 50,20- -305,52+", nullptr, true},
    {"image_rotation", "%IR90*%\n%ADD10R,0.2X0.05*%\nD10*\nX0Y0D03*\nX3000Y500D03*\nM02*\n", "R 50 200 0\n", 0, "",
     nullptr, true},
    {"image_scale", "%SFA2B1*%\n%ADD10C,0.05*%\nD10*\nX0Y0D03*\nX3000Y500D03*\nM02*\n", "", 7854,
     "45,0+ 0,20+ 0,30- 600,50+", nullptr, true},
    {"axis_select_then_mirror", "%ASAYBX*%\n%MIA1*%\n%AMTRI*4,1,3,0,0,0.2,0,0,0.1,0,0,0*%\n%ADD10TRI*%\nD10*\nX0Y0D03*\nM02*\n",
     "", 10000, "20,-50+ -20,-50- 20,50-", nullptr, true},  // the mirror acts on A, which the axis select puts on Y
    {"axis_select", "%ASAYBX*%\n%ADD10R,0.2X0.05*%\nD10*\nX0Y0D03*\nX3000Y500D03*\nM02*\n", "R 50 200 0\n", 0, "",
     nullptr, true},
    {"image_offset", "%OFA0.5B0.2*%\n%ADD10R,0.2X0.05*%\nD10*\nX0Y0D03*\nM02*\n", "R 200 50 0\n", 0, "", nullptr, true},
    {"old_commands", "%IOA0.5B0*%%IJA0.1B0*%%KOC*%%IFother.gbr*%\n%ADD10C,0.051*%\nD10*\nX0Y0D03*\nM02*\n",
     "C 51 51 0\n", 0, "", nullptr, false},  // counted as left out; the viewer applies the knockout
    // The moire filled as rings and a cross hair.
    {"moire", "%AMMO*6,0,0,0.5,0.05,0.05,3,0.01,0.5,0*%\n%ADD10MO*%\nD10*\nX0Y0D03*\nM02*\n", "", -1,
     "0,225+ 120,120- 175,0+ 0,0+", nullptr, true},
    // Refusals that name what is wrong.
    {"rotation_off_right_angles", "%IR45*%\n%ADD10C,0.05*%\nD10*\nX0Y0D03*\nM02*\n", "", 0, "",
     "an image rotation of 45 degrees, not a multiple of 90", false},
    {"block_not_ended", "%ABD12*%\n%ADD10C,0.05*%\nD10*\nX0Y0D03*\nM02*\n", "", 0, "",
     "an aperture block without its end", false},
};

}  // namespace fault_cases
