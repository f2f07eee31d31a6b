// Where placed objects go: dialect flashes and draws where an aperture of
// the dialect can stamp them, dots of the fill elsewhere. A clear object cuts
// both: the flashes and draws it reaches become dots first.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "importer/board.h"
#include "importer/shapes.h"

namespace importer {

class plot_builder {
public:
    // Dots made for what a clear object cuts are taken from `budget`; the
    // caller looks at it after each cut and at the finish.
    plot_builder(board& b, dot_budget& budget) : board_(b), budget_(budget) {}

    // A flash of dialect aperture `dialect` at (x, y), whose exact dots are
    // `shape` placed by `at`; `reach` bounds it in mils from (x, y).
    void flash(int dialect, int x, int y, int reach, std::shared_ptr<const aperture_shape> shape, const transform& at);
    // A draw with dialect aperture `dialect`; its exact dots are the stroke of
    // `width` from a to b.
    void draw(int dialect, point a, point b, double width);
    void add(span_set&& dots);
    // The fill of `contours` added as add(span_set::fill(...)) adds it, its
    // dots taken from the budget; the caller looks at the budget after.
    // This and add_stroke touch only the board's dots, the budget and what
    // they have filled, so that another thread may make them while the
    // caller places flashes and draws; every other call waits for them.
    void add_fill(const std::vector<contour>& contours);
    // The exact stroke of `width` from a to b added as add(stroke(a, b,
    // width)) adds it; how many lines it has.
    long add_stroke(point a, point b, double width);
    void cut(const span_set& dots);
    // The features kept into the board; a negative image is turned over
    // within the bounds of everything placed.
    void finish(bool negative);

private:
    // Kept small: a board has up to a million of them. A draw's ends in
    // mils are its exact ends rounded; a flash keeps its own.
    struct flash_place {
        int x, y;
        int shape;  // its shape and its turn, in shapes_ and turns_
        int turn;
    };
    struct feature {
        point a;  // a draw's first end, exact; a flash's exact place
        union {
            point b;            // a draw's other end, exact
            flash_place flash;  // a flash's
        };
        double width;  // a draw's exact width
        int dialect;
        unsigned reach : 30;  // mils it may reach from its ends, at most the plot's reach and a few
        unsigned is_draw : 1;
        unsigned kept : 1;
    };
    struct box {
        int x0, y0, x1, y1;  // the ends in mils
    };
    static box ends(const feature& f);

    span_set exact(const feature& f) const;
    void index(int i);
    void cut_one(int i, const span_set& dots, int x0, int x1, int y0, int y1);
    void grow(int x0, int x1, int y0, int y1);
    void grow_by_filled();

    board& board_;
    dot_budget& budget_;
    std::deque<feature> features_;  // never moved as it grows
    std::vector<std::shared_ptr<const aperture_shape>> shapes_;  // each once, the last first looked at
    std::vector<transform> turns_;                                // each once, likewise
    // Where features lie: cells of 64 mils a side, each with the features
    // that reach it; a feature over more than `many` cells is kept apart and
    // looked at by every cut, and a cut over more cells than there are
    // features looks at them all, so neither costs more than the other.
    // The map is made at the first cut, so boards without clear objects
    // never make it.
    static constexpr int cell = 64;
    static constexpr long many = 64;
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
    std::vector<int> wide_;
    std::size_t indexed_ = 0;          // the features in the map
    std::vector<std::uint32_t> seen_;  // the cut that last looked at each feature
    std::uint32_t cuts_ = 0;
    bool placed_ = false;
    int x_min_ = 0, x_max_ = 0, y_min_ = 0, y_max_ = 0;
    span_set::extent filled_;  // of add_fill's and add_stroke's dots, taken into the bounds above by cut and finish
};

}  // namespace importer
