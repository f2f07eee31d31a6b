/*
 * Generates a filled circle as one span per row, from k = r down to -r, with integer arithmetic
 * only. The first loop steps through one octant, the second reads it backwards for the rows near
 * the centre, and the last mirrors the rest; radius 2 gives half widths 1, 2, 2, 2, 1.
 */
#include "apertures/circle_rows.h"

namespace apertures {

std::vector<circle_row> circle_rows(int r)
{
    std::vector<circle_row> rows;
    if (r < 0)
        return rows;
    std::vector<int> a, b;
    int x = 0, y = r, d = 3 - 2 * r, last = r;
    bool diagonal = false;
    while (x < y) {
        a.push_back(y);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            rows.push_back({y, x, true});
            last = y;
            --y;
            b.push_back(x);
        }
        ++x;
    }
    if (x == y) {
        diagonal = true;
        rows.push_back({y, x, true});
        last = y;
        b.push_back(x);
    }
    for (auto it = a.rbegin(); it != a.rend(); ++it) {
        --y;
        if (last - 1 > y) {
            rows.push_back({y + 1, *it, true});
            b.push_back(*it);
        }
        rows.push_back({y, *it, true});
        last = y;
        b.push_back(*it);
    }
    // b holds one width per row so far. With a diagonal row they end at row 0, otherwise at row
    // -1, hence the different starting index.
    for (int j = static_cast<int>(b.size()) - (diagonal ? 2 : 4); j >= 0; --j) {
        --y;
        rows.push_back({y, b[static_cast<std::size_t>(j)], false});
    }
    return rows;
}

}  // namespace apertures
