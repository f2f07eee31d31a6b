// Aperture shapes as dots: standard apertures, macro primitives and strokes,
// placed on the mil grid by a transform.
#pragma once

#include <string>
#include <vector>

#include "importer/macro.h"
#include "importer/span_set.h"
#include "importer/transform.h"

namespace importer {

// An aperture of the file about its own origin, sizes in mils.
struct aperture_shape {
    enum class kind { circle, rectangle, obround, polygon, macro } what = kind::circle;
    double size1 = 0, size2 = 0;  // the diameter, or the width and height; a polygon's outer diameter
    double hole = 0;              // its diameter, 0 for none
    int corners = 0;              // polygons
    double rotation = 0;          // degrees, polygons
    std::vector<primitive> primitives;  // macros, in file units
    double to_mils = 1000;              // a file unit in mils, for the primitives
};

// The shape's dots with `at` mapping its own mils onto the board, for
// primitives without a fault; primitives of unknown kind are counted in
// `left_out`. Every part made is taken from `budget`.
span_set dots(const aperture_shape& shape, const transform& at, int& left_out, dot_budget& budget);
// The stroke of a round tool of `width` from a to b.
span_set stroke(point a, point b, double width);
// The same stroke added to `into`, as into.add(stroke(a, b, width)) adds
// it; how many lines the stroke has, and its extent in `e`.
long add_stroke(span_set& into, point a, point b, double width, span_set::extent& e);
// Why these primitives cannot be made into dots, empty when they can: a
// value that is not a finite number, a size or place beyond `reach` mils, an
// outline with fewer points than it says, a polygon of other than 3 to 12
// corners.
std::string primitive_fault(const std::vector<primitive>& primitives, double to_mils, double reach);
// True, with the outer diameter in file units, when every exposed primitive
// is a circle on the origin and none clears.
bool round_and_centred(const std::vector<primitive>& primitives, double& diameter);

}  // namespace importer
