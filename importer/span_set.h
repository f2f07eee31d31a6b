// Dots by raster line: the filled parts of regions and exact shapes, one mil
// a dot, as sorted disjoint runs on each line.
#pragma once

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace importer {

struct point {
    double x, y;  // mils
};
using contour = std::vector<point>;

// The nearest whole mil, halves away from zero as std::lround gives it,
// without a call into the library: for a place within the plot's reach, as
// the cast toward zero must hold it. The part after the point is exact.
inline int nearest_mil(double v)
{
    const int whole = static_cast<int>(v);
    const double part = v - whole;
    return whole + (part >= 0.5) - (part <= -0.5);
}

// Work for making dots, shared by everything one board builds: every row an
// edge of a fill crosses, and every line of any other shape made, takes one.
struct dot_budget {
    long left;
    // False once more has been taken than there was.
    bool spend(long n)
    {
        left -= n;
        return left >= 0;
    }
};

class span_set {
public:
    using run = std::pair<int, int>;  // first and last dot, inclusive

    // The dots whose centres lie inside any of the contours, each contour
    // filled even-odd on its own.
    // With a budget, stops early once it is spent. Points lie within 2^30
    // mils of the origin, as all shapes' do.
    static span_set fill(const std::vector<contour>& contours, dot_budget* budget = nullptr);
    // A filled circle, and a filled polygon, as span sets.
    static span_set circle(point centre, double diameter);
    // Rings about one centre, each an outer and an inner diameter (an inner
    // of 0 or less: none): the dots of each outer circle not in its inner
    // one, as circle() makes them, built line by line rather than ring by
    // ring. With a budget, stops early once it is spent, a run a unit.
    static span_set rings(point centre, std::vector<std::pair<double, double>> diameters,
                          dot_budget* budget = nullptr);
    static span_set polygon(const contour& corners) { return fill({corners}); }
    // A round tool's stroke: the polygon `band` and the circles of
    // `diameter` about a and b, as polygon() and circle() make them, joined
    // line by line as they are made.
    static span_set stroke(const contour& band, point a, point b, double diameter);

    // The extreme dots of what was added.
    struct extent {
        bool any = false;
        int x_min = 0, x_max = 0, y_min = 0, y_max = 0;
        void take(int y, int first, int last)
        {
            x_min = any ? std::min(x_min, first) : first, x_max = any ? std::max(x_max, last) : last;
            y_min = any ? std::min(y_min, y) : y, y_max = any ? std::max(y_max, y) : y;
            any = true;
        }
    };
    // The fill of `contours` added to this, as add(fill(contours, budget))
    // adds it, without a set of its own between: its lines go straight in.
    extent add_fill(const std::vector<contour>& contours, dot_budget* budget = nullptr);
    // A stroke (see stroke()) added to this, as add(stroke(...)) adds it,
    // without a set of its own between; the extent of what was added, and in
    // `lines` how many lines the stroke has.
    extent add_stroke(const contour& band, point a, point b, double diameter, long& lines);

    // Additions are appended and sorted into the line when it is next read,
    // so that a line gathering many shapes is sorted once, not per shape.
    void add(const span_set& other);
    void add(span_set&& other);  // the other's lines taken where this has none
    void add_run(int y, int first, int last);
    void subtract(const span_set& other);
    span_set shifted(int dx, int dy) const;
    bool empty() const;
    const std::map<int, std::vector<run>>& lines() const;
    // The extreme dots; false when empty.
    bool bounds(int& x_min, int& x_max, int& y_min, int& y_max) const;
    long dots() const;
    bool intersects(const span_set& other) const;

private:
    void tidy_all() const;
    // A tidy line's runs into line y, `hint` the line last taken.
    template <class Runs>
    void take_line(std::map<int, std::vector<run>>::iterator& hint, int y, Runs&& runs);

    // Both are tidied by the const readers; a span_set is used by one thread.
    mutable std::map<int, std::vector<run>> lines_;
    mutable std::vector<int> untidy_;  // lines that may hold unsorted or overlapping runs
};

}  // namespace importer
