// Aperture macros: their statements, evaluated with an aperture's
// parameters into primitives with plain numbers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "importer/error.h"

namespace importer {

struct primitive {
    int code;                   // 1 circle, 4 outline, 5 polygon, 6 moire, 7 thermal, 20 and 2 vector line, 21 centre line, 22 lower-left line
    std::vector<double> values; // every modifier, the exposure first where the primitive has one
};

struct macro {
    struct statement {
        std::string text;
        int line;  // where its block ends, for its faults
    };
    std::vector<statement> statements;
};

// The deepest nesting of parentheses and signs an expression may have: far
// beyond any real macro, and well within the reader's stack.
constexpr int expression_depth_limit = 256;

// The primitives of `m` for these parameters ($1, $2, ...).
std::vector<primitive> evaluate(const macro& m, const std::vector<double>& parameters);

// An arithmetic expression of a macro: numbers, $n, + - x / and parentheses.
double evaluate_expression(const std::string& text, const std::map<int, double>& variables, int line);

}  // namespace importer
