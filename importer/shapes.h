// Aperture shapes as dots: standard apertures, macro primitives and strokes,
// placed on the mil grid.
#pragma once

#include <string>
#include <vector>

#include "importer/macro.h"
#include "importer/span_set.h"

namespace importer {

// A rectangle centred on (cx, cy), turned by `degrees` about the origin.
contour rectangle(double cx, double cy, double w, double h, double degrees);
// A stadium w x h centred on the origin.
span_set oval(double w, double h);
// A regular polygon of `n` corners on a circle of `diameter`.
contour regular_polygon(double cx, double cy, double diameter, int n, double degrees);
// The stroke of a round tool of `width` from a to b.
span_set stroke(point a, point b, double width);

// Why these primitives cannot be made into dots, empty when they can: a
// value that is not a finite number, a size or place beyond `reach` mils, an
// outline with fewer points than it says, a polygon of other than 3 to 12
// corners.
std::string primitive_fault(const std::vector<primitive>& primitives, double to_mils, double reach);

// The macro's dots at the origin, `to_mils` mils a file unit, for primitives
// without a fault; primitives it could only approximate are counted in
// `approximated`. Every part made is taken from `budget`.
span_set macro_shape(const std::vector<primitive>& primitives, double to_mils, int& approximated, dot_budget& budget);
// True, with the outer diameter, when every exposed primitive is a circle on
// the origin and none clears.
bool round_and_centred(const std::vector<primitive>& primitives, double to_mils, double& diameter);

}  // namespace importer
