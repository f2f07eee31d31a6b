/*
 * Keeps flashes and draws as compact features and fills as dots, and makes a feature's exact dots
 * only when a cut reaches it or the image is negative. The bounds grow with what is placed,
 * because a negative image is the rest of that rectangle. What add_fill and add_stroke cover waits
 * in filled_ until cut or finish takes it in, so these two never touch the bounds themselves. Each
 * cut first indexes the features placed since the last one, then looks up those near it. finish
 * comes last, handing the kept features to the board.
 */
#include "importer/plot_builder.h"

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

// Division rounded down, not towards zero, so that the cells beside the origin keep their full
// width: with size 64, 63 gives 0, -1 and -64 give -1, and -65 gives -2.
int cell_of(int v, int size) { return v >= 0 ? v / size : -((-v + size - 1) / size); }
// cy goes in as unsigned, or the sign bits of a negative one would spill over cx in the upper
// half.
std::int64_t key(int cx, int cy) { return (static_cast<std::int64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy); }

}  // namespace

void plot_builder::grow(int x0, int x1, int y0, int y1)
{
    // The first box replaces the zeros the bounds start with; merged with them, it would pull the
    // origin into the image.
    if (!placed_) {
        placed_ = true;
        x_min_ = x0, x_max_ = x1, y_min_ = y0, y_max_ = y1;
        return;
    }
    x_min_ = std::min(x_min_, x0), x_max_ = std::max(x_max_, x1);
    y_min_ = std::min(y_min_, y0), y_max_ = std::max(y_max_, y1);
}

void plot_builder::grow_by_filled()
{
    if (filled_.any)
        grow(filled_.x_min, filled_.x_max, filled_.y_min, filled_.y_max);
    filled_ = {};
}

plot_builder::box plot_builder::ends(const feature& f)
{
    if (f.is_draw)
        return {nearest_mil(f.a.x), nearest_mil(f.a.y), nearest_mil(f.b.x), nearest_mil(f.b.y)};
    return {f.flash.x, f.flash.y, f.flash.x, f.flash.y};
}

void plot_builder::index(int i)
{
    const feature& f = features_[static_cast<std::size_t>(i)];
    const box e = ends(f);
    const int reach = static_cast<int>(f.reach);
    const int x0 = std::min(e.x0, e.x1) - reach, x1 = std::max(e.x0, e.x1) + reach;
    const int y0 = std::min(e.y0, e.y1) - reach, y1 = std::max(e.y0, e.y1) + reach;
    // One entry for each feature, wide ones too, since cut_one looks in seen_ by the feature's
    // number; this must stay ahead of the return below.
    seen_.push_back(0);
    const long cells = (cell_of(x1, cell) - cell_of(x0, cell) + 1L) * (cell_of(y1, cell) - cell_of(y0, cell) + 1L);
    if (cells > many) {
        wide_.push_back(i);
        return;
    }
    for (int cx = cell_of(x0, cell); cx <= cell_of(x1, cell); ++cx)
        for (int cy = cell_of(y0, cell); cy <= cell_of(y1, cell); ++cy)
            cells_[key(cx, cy)].push_back(i);
}

namespace {

// Where `v` is in `all`, added when it is not; the last one is looked at
// first, as features come in runs of the same aperture.
template <class T, class Same>
int place_of(std::vector<T>& all, const T& v, Same same)
{
    if (all.empty() || !same(all.back(), v)) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const T& t) { return same(t, v); });
        if (it != all.end())
            return static_cast<int>(it - all.begin());
        all.push_back(v);
    }
    return static_cast<int>(all.size()) - 1;
}

}  // namespace

void plot_builder::flash(int dialect, int x, int y, int reach, std::shared_ptr<const aperture_shape> shape,
                         const transform& at)
{
    // The pointers are compared, not the shapes behind them, so equal shapes held by two objects
    // get two entries.
    const int s = place_of(shapes_, shape, [](const auto& l, const auto& r) { return l == r; });
    const int t = place_of(turns_, at.linear(), [](const transform& l, const transform& r) {
        return l.xx == r.xx && l.xy == r.xy && l.yx == r.yx && l.yy == r.yy;
    });
    feature f{};
    // The offset differs from flash to flash and stays in the feature; the linear part is shared
    // through turns_, and exact() joins the two again.
    f.a = {at.dx, at.dy};
    f.flash = {x, y, s, t};
    f.dialect = dialect;
    f.reach = static_cast<unsigned>(reach);
    f.is_draw = false;
    f.kept = true;
    features_.push_back(f);
    grow(x - reach, x + reach, y - reach, y + reach);
}

void plot_builder::draw(int dialect, point a, point b, double width)
{
    // A width of 7 gives a reach of 5: its half rounded up to 4, and one mil more because the ends
    // are rounded to whole mils.
    const int reach = static_cast<int>(std::ceil(width / 2)) + 1;
    const int x0 = nearest_mil(a.x), y0 = nearest_mil(a.y), x1 = nearest_mil(b.x), y1 = nearest_mil(b.y);
    feature f{};
    f.a = a;
    f.b = b;
    f.width = width;
    f.dialect = dialect;
    f.reach = static_cast<unsigned>(reach);
    f.is_draw = true;
    f.kept = true;
    features_.push_back(f);
    grow(std::min(x0, x1) - reach, std::max(x0, x1) + reach, std::min(y0, y1) - reach, std::max(y0, y1) + reach);
}

span_set plot_builder::exact(const feature& f) const
{
    if (f.is_draw)
        return stroke(f.a, f.b, f.width);
    int left_out = 0;  // counted when the aperture was first made
    return dots(*shapes_[static_cast<std::size_t>(f.flash.shape)],
                transform::moved(f.a.x, f.a.y).after(turns_[static_cast<std::size_t>(f.flash.turn)]), left_out, budget_);
}

void plot_builder::add(span_set&& dots)
{
    int x0, x1, y0, y1;
    if (dots.bounds(x0, x1, y0, y1))
        grow(x0, x1, y0, y1);
    board_.fills.add(std::move(dots));
}

void plot_builder::add_fill(const std::vector<contour>& contours)
{
    filled_.take(board_.fills.add_fill(contours, &budget_));
}

long plot_builder::add_stroke(point a, point b, double width)
{
    span_set::extent e;
    const long lines = importer::add_stroke(board_.fills, a, b, width, e);
    filled_.take(e);
    return lines;
}

void plot_builder::cut_one(int i, const span_set& dots, int x0, int x1, int y0, int y1)
{
    feature& f = features_[static_cast<std::size_t>(i)];
    // A feature lies in several cells and can come up more than once in a cut; the cut's number in
    // seen_ lets only the first time go on. cuts_ is raised before the search, so the 0 a feature
    // starts with means not yet looked at.
    if (!f.kept || seen_[static_cast<std::size_t>(i)] == cuts_)
        return;
    seen_[static_cast<std::size_t>(i)] = cuts_;
    const box e = ends(f);
    const int reach = static_cast<int>(f.reach);
    // Sharing a cell does not mean touching, so the boxes are compared before exact dots are made
    // and paid for.
    if (std::max(e.x0, e.x1) + reach < x0 || std::min(e.x0, e.x1) - reach > x1 || std::max(e.y0, e.y1) + reach < y0 ||
        std::min(e.y0, e.y1) - reach > y1)
        return;
    span_set mine = exact(f);
    budget_.spend(static_cast<long>(mine.lines().size()));
    if (!mine.intersects(dots))
        return;
    board_.fills.add(std::move(mine));
    f.kept = false;
    ++board_.notes[note::cut_by_clear];
}

void plot_builder::cut(const span_set& dots)
{
    grow_by_filled();
    int x0, x1, y0, y1;
    if (!dots.bounds(x0, x1, y0, y1))
        return;
    // A clear object widens the bounds as well, which shows when a negative image is turned over.
    grow(x0, x1, y0, y1);
    for (; indexed_ < features_.size(); ++indexed_)
        index(static_cast<int>(indexed_));
    ++cuts_;
    const long cells = (cell_of(x1, cell) - cell_of(x0, cell) + 1L) * (cell_of(y1, cell) - cell_of(y0, cell) + 1L);
    if (cells > static_cast<long>(features_.size())) {
        for (std::size_t i = 0; i < features_.size(); ++i)
            cut_one(static_cast<int>(i), dots, x0, x1, y0, y1);
    } else {
        for (int i : wide_)
            cut_one(i, dots, x0, x1, y0, y1);
        for (int cx = cell_of(x0, cell); cx <= cell_of(x1, cell); ++cx)
            for (int cy = cell_of(y0, cell); cy <= cell_of(y1, cell); ++cy)
                if (auto it = cells_.find(key(cx, cy)); it != cells_.end())
                    for (int i : it->second)
                        cut_one(i, dots, x0, x1, y0, y1);
    }
    // Comes after the search, since the features just reached have put their whole dots into the
    // fills and must lose the cleared part too.
    board_.fills.subtract(dots);
}

void plot_builder::finish(bool negative)
{
    grow_by_filled();
    if (!negative) {  // room for all at once: a large board's draws are never copied as they come
        std::size_t draws = 0;
        for (const feature& f : features_)
            draws += f.kept && f.is_draw;
        board_.draws.reserve(board_.draws.size() + draws);
        // Features already cut are counted among the flashes here, so this is an upper bound.
        board_.flashes.reserve(board_.flashes.size() + features_.size() - draws);
    }
    for (const feature& f : features_) {
        if (!f.kept)
            continue;
        if (negative)
            board_.fills.add(exact(f));  // the caller looks at the budget
        else if (const box e = ends(f); f.is_draw)
            board_.draws.push_back({f.dialect, e.x0, e.y0, e.x1, e.y1});
        else
            board_.flashes.push_back({f.dialect, e.x0, e.y0});
    }
    features_.clear();
    cells_.clear();
    wide_.clear();
    if (!negative || !placed_)
        return;
    // Each row is filled from x_min_ to x_max_ and everything drawn is taken out of it; what
    // remains is the negative image.
    span_set image;
    for (int y = y_min_; y <= y_max_; ++y)
        image.add_run(y, x_min_, x_max_);
    image.subtract(board_.fills);
    board_.fills = std::move(image);
}

}  // namespace importer
