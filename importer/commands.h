// The commands of an RS-274X file as typed values, in file units, as the
// parser hands them to the interpreter one at a time.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "importer/macro.h"

namespace importer::command {

// Coordinates are read with the format's digits; the parser keeps it.
struct format {
    bool trailing_zeros = false, incremental = false;
    int integer_digits = 2, decimal_digits = 4;
    bool operator==(const format&) const = default;
};
struct units {
    bool millimetres;
};
struct define_aperture {
    int d_code;
    std::string name;  // C, R, O, P or a macro's name
    std::vector<double> parameters;
};
struct define_macro {
    std::string name;
    macro body;
};
struct polarity {
    bool clear;
};
struct step_and_repeat {
    int x = 1, y = 1;
    double i = 0, j = 0;
};
// A parameter of an old revision that cannot be applied, by its two letters.
struct left_out {
    std::string code;
};
// The image parameters: how the whole image is placed.
struct axis_select {
    bool swapped;  // A is Y and B is X
};
struct image_mirror {
    bool a, b;
};
struct image_scale {
    double a, b;
};
struct image_offset {
    double a, b;  // file units
};
struct image_rotation {
    int degrees;  // counter-clockwise, a multiple of 90
};
struct image_polarity {
    bool negative;
};
// The load parameters: how the apertures of later objects are turned,
// mirrored and scaled about their own origin.
struct load_mirror {
    bool x, y;
};
struct load_rotation {
    double degrees;
};
struct load_scaling {
    double factor;
};
// The start of an aperture block with its D-code, or its end.
struct aperture_block {
    std::optional<int> d_code;
};
struct interpolation {
    int mode;  // 1 linear, 2 clockwise, 3 counter-clockwise
};
struct region {
    bool begin;
};
struct quadrant {
    bool single;
};
struct coordinate_mode {
    bool incremental;
};
struct select_aperture {
    int d_code;
};
// Coordinates and an optional operation code (1 draw, 2 move, 3 flash).
struct operation {
    std::optional<double> x, y, i, j;
    std::optional<int> d;
};
struct end_of_file {};

using any = std::variant<format, units, define_aperture, define_macro, polarity, step_and_repeat, left_out,
                         axis_select, image_mirror, image_scale, image_offset, image_rotation, image_polarity,
                         load_mirror, load_rotation, load_scaling, aperture_block, interpolation, region, quadrant,
                         coordinate_mode, select_aperture, operation, end_of_file>;

}  // namespace importer::command

namespace importer {

struct typed_command {
    command::any what;
    int line;
};

}  // namespace importer
