// Dots by raster line: the filled parts of regions and exact shapes, one mil
// a dot, as sorted disjoint runs on each line.
#pragma once

#include <map>
#include <utility>
#include <vector>

namespace importer {

struct point {
    double x, y;  // mils
};
using contour = std::vector<point>;

class span_set {
public:
    using run = std::pair<int, int>;  // first and last dot, inclusive

    // The dots whose centres lie inside the contours, even-odd over all of them.
    static span_set fill(const std::vector<contour>& contours);
    // A filled circle, and a filled rotated rectangle, as span sets.
    static span_set circle(point centre, double diameter);
    static span_set polygon(const contour& corners) { return fill({corners}); }

    void add(const span_set& other);
    void subtract(const span_set& other);
    span_set shifted(int dx, int dy) const;
    bool empty() const { return lines_.empty(); }
    const std::map<int, std::vector<run>>& lines() const { return lines_; }
    void add_run(int y, int first, int last);
    // The extreme dots; false when empty.
    bool bounds(int& x_min, int& x_max, int& y_min, int& y_max) const;

private:
    std::map<int, std::vector<run>> lines_;
};

}  // namespace importer
