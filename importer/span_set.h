// Dots by raster line: the filled parts of regions and exact shapes, one mil
// a dot, as sorted disjoint runs on each line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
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

// Threads that merge what waits in a large set into its lines, the reading
// thread's among them; 0: one for each processor the process may use, up to
// four, whatever count a conversion is given (that one is its parsing's).
// Set while no set is being read, as the tests set it; read by the thread
// that reads a set.
extern unsigned fill_threads;

class span_set {
public:
    using run = std::pair<int, int>;  // first and last dot, inclusive
    // Runs, waiting and held, from which a set's lines are merged on
    // several threads, each a band of lines: below it the threads cost more
    // than they save (about where the smallest of the shipped boards with
    // pours, 33,000 runs, merges as fast either way).
    static constexpr std::size_t merged_apart_from = std::size_t{1} << 15;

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
        // Grown to hold `e` too.
        void take(const extent& e)
        {
            if (e.any)
                take(e.y_min, e.x_min, e.x_max), take(e.y_max, e.x_min, e.x_max);
        }
    };
    // The fill of `contours` added to this, as add(fill(contours, budget))
    // adds it, without a set of its own between: its lines go straight in.
    extent add_fill(const std::vector<contour>& contours, dot_budget* budget = nullptr);
    // A stroke (see stroke()) added to this, as add(stroke(...)) adds it,
    // without a set of its own between; the extent of what was added, and in
    // `lines` how many lines the stroke has.
    extent add_stroke(const contour& band, point a, point b, double diameter, long& lines);

    // Additions and cuts wait, in the order made, and are merged into the
    // lines when the set is next read.
    void add(const span_set& other);
    void add(span_set&& other);  // the other's lines taken where this has none
    void add_run(int y, int first, int last);  // first <= last: a run turned over waits as a cut
    void subtract(const span_set& other);
    span_set shifted(int dx, int dy) const;
    bool empty() const;

    // A line with dots: its row and its runs, sorted, apart and joined.
    struct line {
        int y;
        std::span<const run> runs;
    };
    // The lines with dots, rows in order; valid until the set next changes.
    class line_view {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = line;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = line;
            iterator(const span_set* s, std::size_t row) : set_(s), row_(row) {}
            line operator*() const { return set_->line_at(row_); }
            iterator& operator++();
            bool operator==(const iterator& other) const { return row_ == other.row_; }

        private:
            const span_set* set_;
            std::size_t row_;
        };
        explicit line_view(const span_set* s) : set_(s) {}
        iterator begin() const { return {set_, set_->next_row(0)}; }
        iterator end() const { return {set_, set_->rows()}; }
        std::size_t size() const { return set_->lines_; }
        bool empty() const { return set_->lines_ == 0; }
        bool operator==(const line_view& other) const;

    private:
        const span_set* set_;
    };
    line_view lines() const;
    // The runs of line y; none when it has no dots.
    std::span<const run> runs_at(int y) const;
    // The extreme dots; false when empty.
    bool bounds(int& x_min, int& x_max, int& y_min, int& y_max) const;
    long dots() const;
    bool intersects(const span_set& other) const;

private:
    // Runs appended to line y, sorted, apart and joined: straight in past
    // the last line while nothing waits, else waiting to be merged.
    void put(int y, std::span<const run> runs);
    void wait(int y, std::span<const run> runs, bool cuts);
    void settle() const;
    std::size_t rows() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    line line_at(std::size_t i) const
    {
        return {base_ + static_cast<int>(i), {runs_.data() + starts_[i], starts_[i + 1] - starts_[i]}};
    }
    std::size_t next_row(std::size_t i) const;

    // The readers settle what waits in place; a span_set is used by one
    // thread. The threads settle() merges on touch only the room it makes for
    // the new lines, and are joined before it returns.
    // The lines from base_ on, in order, packed: line base_ + i has the runs
    // from runs_[starts_[i]] to before runs_[starts_[i + 1]], so that a line
    // is found by its place rather than searched for.
    mutable int base_ = 0;
    mutable std::vector<std::uint32_t> starts_;  // empty, or one more than the lines it covers
    mutable std::vector<run> runs_;
    mutable std::size_t lines_ = 0;  // lines with runs
    // Additions and cuts not yet merged into the lines, in the order made: a
    // line gathering many shapes is sorted once, not per shape.
    struct waiting {
        int y;
        run r;
    };
    mutable std::vector<std::vector<waiting>> pending_;
    mutable bool cuts_waiting_ = false;
    int low_ = 0, high_ = 0;  // the lines held or waiting, when any are
};

}  // namespace importer
