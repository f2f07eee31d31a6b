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
// A parameter the interpreter cannot apply, counted under its two letters.
struct left_out {
    std::string code;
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
                         interpolation, region, quadrant, coordinate_mode, select_aperture, operation, end_of_file>;

}  // namespace importer::command

namespace importer {

struct typed_command {
    command::any what;
    int line;
};

}  // namespace importer
