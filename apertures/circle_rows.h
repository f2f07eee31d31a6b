// The row generator of the circle and oval builders: pairs of a row offset
// from the centre and a half width, in an upper and a lower part.
#pragma once

#include <vector>

namespace apertures {

struct circle_row {
    int k;  // row offset from the centre
    int h;  // half width
    bool upper;
};

// Every row of a circle of radius r, in the order generated; none for r < 0.
std::vector<circle_row> circle_rows(int r);

}  // namespace apertures
