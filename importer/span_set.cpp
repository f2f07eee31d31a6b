#include "importer/span_set.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "importer/error.h"

namespace importer {

namespace {

// A whole number of mils as a dot; beyond the reach of any shape is a fault
// of the caller, never a wrapped dot.
int dot_at(double v)
{
    if (!(std::abs(v) <= 1 << 30))
        throw import_error(0, "a shape reaches beyond any plot");
    return static_cast<int>(v);
}

// Sorted and disjoint, neighbours joined.
void tidy(std::vector<span_set::run>& line)
{
    bool clean = true;
    for (std::size_t i = 1; i < line.size() && clean; ++i)
        clean = line[i].first > line[i - 1].second + 1;
    if (clean)
        return;
    std::sort(line.begin(), line.end());
    std::size_t out = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i].first <= line[out].second + 1)
            line[out].second = std::max(line[out].second, line[i].second);
        else
            line[++out] = line[i];
    }
    line.resize(out + 1);
}

// The runs of `a` less those of `b`, into `out`.
void minus(const std::vector<span_set::run>& a, const std::vector<span_set::run>& b, std::vector<span_set::run>& out)
{
    out.clear();
    std::size_t j = 0;
    for (span_set::run r : a) {
        while (j < b.size() && b[j].second < r.first)
            ++j;
        std::size_t k = j;
        while (k < b.size() && b[k].first <= r.second) {
            if (b[k].first > r.first)
                out.push_back({r.first, b[k].first - 1});
            r.first = std::max(r.first, b[k].second + 1);
            ++k;
        }
        if (r.first <= r.second)
            out.push_back(r);
    }
}

// An edge that crosses a row, by where it starts: kept small, as a large
// region has tens of thousands.
struct edge {
    std::uint32_t contour, corner;
    int first_row;
};

// An edge that crosses the row being walked.
struct active_edge {
    const point* a;
    const point* b;  // as the contour runs, so the crossing is worked out alike for every row
    int last_row;
    int contour;
};

// Half-open in Y, so a vertex on a row is counted once.
int first_row(const point& a, const point& b) { return dot_at(std::ceil(std::min(a.y, b.y))); }
int last_row(const point& a, const point& b) { return dot_at(std::ceil(std::max(a.y, b.y))) - 1; }

// Rows are walked once with a list of the edges that cross them; each row's
// crossings are paired within their contour and the runs merged once. Each
// line that has dots goes to `take` as (row, runs), tidy, rows in order; the
// runs' room serves every line, so `take` copies what it keeps.
template <class Take>
void walk_fill(const std::vector<contour>& contours, dot_budget* budget, Take take)
{
    std::vector<edge> edges;
    std::size_t corners = 0;
    for (const contour& k : contours)
        corners += k.size();
    edges.reserve(corners);  // a large region's edges are never copied as they come
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const contour& k = contours[c];
        for (std::size_t i = 0; i < k.size(); ++i) {
            const point& a = k[i];
            const point& b = k[(i + 1) % k.size()];
            const int first = first_row(a, b);
            if (a.y != b.y && first <= last_row(a, b))
                edges.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i), first});
        }
    }
    if (edges.empty())
        return;
    // The edges in the order of their first rows; those that start on one
    // row may come in any order, as each row's crossings are sorted. Over
    // rows no more than a few times as many as the edges, they are counted
    // into place; else their order is sorted.
    int lowest = edges.front().first_row, highest = lowest;
    for (const edge& e : edges) {
        lowest = std::min(lowest, e.first_row);
        highest = std::max(highest, e.first_row);
    }
    std::vector<std::uint32_t> order(edges.size());
    const std::size_t rows = static_cast<std::size_t>(static_cast<long>(highest) - lowest) + 1;
    if (rows <= 4 * edges.size()) {
        std::vector<std::uint32_t> start(rows + 1, 0);
        for (const edge& e : edges)
            ++start[static_cast<std::size_t>(e.first_row - lowest) + 1];
        for (std::size_t r = 1; r <= rows; ++r)
            start[r] += start[r - 1];
        for (std::size_t i = 0; i < edges.size(); ++i)
            order[start[static_cast<std::size_t>(edges[i].first_row - lowest)]++] = static_cast<std::uint32_t>(i);
    } else {
        for (std::size_t i = 0; i < edges.size(); ++i)
            order[i] = static_cast<std::uint32_t>(i);
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t l, std::uint32_t r) { return edges[l].first_row < edges[r].first_row; });
    }
    auto nth = [&](std::size_t k) -> const edge& { return edges[order[k]]; };
    std::vector<active_edge> active;
    std::vector<std::pair<int, double>> crossings;  // contour, x
    std::vector<span_set::run> line;
    std::size_t next = 0;
    for (int y = lowest; next < edges.size() || !active.empty(); ++y) {
        if (active.empty() && nth(next).first_row > y)
            y = nth(next).first_row;
        for (; next < edges.size() && nth(next).first_row == y; ++next) {
            const contour& k = contours[nth(next).contour];
            const point& a = k[nth(next).corner];
            const point& b = k[(nth(next).corner + 1) % k.size()];
            active.push_back({&a, &b, last_row(a, b), static_cast<int>(nth(next).contour)});
        }
        if (budget && !budget->spend(static_cast<long>(active.size())))
            return;
        crossings.clear();
        for (const active_edge& e : active)
            crossings.push_back({e.contour, e.a->x + (y - e.a->y) / (e.b->y - e.a->y) * (e.b->x - e.a->x)});
        std::sort(crossings.begin(), crossings.end(), [](const std::pair<int, double>& l, const std::pair<int, double>& r) {
            return l.first != r.first ? l.first < r.first : l.second < r.second;  // as the pairs' own order, without its three-way steps
        });
        line.clear();
        // Half-open in X too: a region 100 mils wide fills 100 dots.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const int first = dot_at(std::ceil(crossings[i].second));
            const int last = dot_at(std::ceil(crossings[i + 1].second)) - 1;
            if (first <= last)
                line.push_back({first, last});
        }
        if (!line.empty()) {
            tidy(line);
            take(y, std::as_const(line));
        }
        std::erase_if(active, [y](const active_edge& e) { return e.last_row <= y; });
    }
}

}  // namespace

span_set span_set::fill(const std::vector<contour>& contours, dot_budget* budget)
{
    span_set s;
    walk_fill(contours, budget,
              [&s](int y, const std::vector<run>& line) { s.lines_.emplace_hint(s.lines_.end(), y, line); });
    return s;
}

template <class Runs>
void span_set::take_line(std::map<int, std::vector<run>>::iterator& hint, int y, Runs&& runs)
{
    hint = lines_.try_emplace(hint, y);
    if (hint->second.empty()) {
        hint->second = std::forward<Runs>(runs);
    } else {
        hint->second.insert(hint->second.end(), runs.begin(), runs.end());
        untidy_.push_back(y);
    }
}

span_set::extent span_set::add_fill(const std::vector<contour>& contours, dot_budget* budget)
{
    extent e;
    auto hint = lines_.begin();
    walk_fill(contours, budget, [&](int y, const std::vector<run>& line) {
        e.take(y, line.front().first, line.back().second);
        take_line(hint, y, line);
    });
    return e;
}



namespace {

// The dots of line y that circle() gives a circle of radius r about `centre`;
// false when the line has none.
bool circle_line(point centre, double r, int y, int& first, int& last)
{
    if (y < dot_at(std::ceil(centre.y - r)) || y > dot_at(std::floor(centre.y + r)))
        return false;
    const double dy = y - centre.y;
    const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
    first = dot_at(std::ceil(centre.x - half));
    last = dot_at(std::floor(centre.x + half));
    return first <= last;
}

}  // namespace

span_set span_set::circle(point centre, double diameter)
{
    span_set s;
    const double r = diameter / 2;
    int first = 0, last = 0;
    for (int y = dot_at(std::ceil(centre.y - r)), end = dot_at(std::floor(centre.y + r)); y <= end; ++y)
        if (circle_line(centre, r, y, first, last))
            s.lines_.emplace_hint(s.lines_.end(), y, std::vector<run>{{first, last}});
    return s;
}

namespace {

// Each line of a round tool's stroke that has dots to `take` as (row, runs),
// tidy, rows in order: the band's runs joined with its two circles' as each
// line is made.
template <class Take>
void walk_stroke(const contour& band, point a, point b, double diameter, Take take)
{
    std::vector<std::pair<int, span_set::run>> band_runs;  // by row, in one list rather than a list a row
    if (!band.empty())
        walk_fill({band}, nullptr, [&band_runs](int y, const std::vector<span_set::run>& line) {
            for (const span_set::run& r : line)
                band_runs.emplace_back(y, r);
        });
    const double r = diameter / 2;
    const int circle_rows[2][2] = {{dot_at(std::ceil(a.y - r)), dot_at(std::floor(a.y + r))},
                                   {dot_at(std::ceil(b.y - r)), dot_at(std::floor(b.y + r))}};
    int y = dot_at(std::ceil(std::min(a.y, b.y) - r)), end = dot_at(std::floor(std::max(a.y, b.y) + r));
    if (!band_runs.empty())
        y = std::min(y, band_runs.front().first), end = std::max(end, band_runs.back().first);
    std::vector<span_set::run> line;
    auto next_band = band_runs.begin();
    for (; y <= end; ++y) {
        line.clear();
        for (; next_band != band_runs.end() && next_band->first == y; ++next_band)
            line.push_back(next_band->second);
        int first = 0, last = 0;
        for (int k = 0; k < 2; ++k)  // a long stroke's lines are mostly beyond both circles
            if (y >= circle_rows[k][0] && y <= circle_rows[k][1] && circle_line(k ? b : a, r, y, first, last))
                line.push_back({first, last});
        if (line.empty())
            continue;
        tidy(line);
        take(y, line);
    }
}

}  // namespace

span_set span_set::stroke(const contour& band, point a, point b, double diameter)
{
    span_set s;
    walk_stroke(band, a, b, diameter,
                [&s](int y, const std::vector<run>& line) { s.lines_.emplace_hint(s.lines_.end(), y, line); });
    return s;
}

span_set::extent span_set::add_stroke(const contour& band, point a, point b, double diameter, long& lines)
{
    extent e;
    lines = 0;
    auto hint = lines_.begin();
    walk_stroke(band, a, b, diameter, [&](int y, const std::vector<run>& line) {
        e.take(y, line.front().first, line.back().second);
        ++lines;
        take_line(hint, y, line);
    });
    return e;
}

span_set span_set::rings(point centre, std::vector<std::pair<double, double>> diameters, dot_budget* budget)
{
    span_set s;
    // Largest first: a line that misses one ring misses every ring after it.
    std::sort(diameters.begin(), diameters.end(), std::greater<>());
    const double reach = diameters.empty() ? -1 : diameters.front().first / 2;
    std::vector<run> line;
    for (int y = dot_at(std::ceil(centre.y - reach)), end = dot_at(std::floor(centre.y + reach)); y <= end; ++y) {
        line.clear();
        for (const auto& [outer, inner] : diameters) {
            int first = 0, last = 0, hole_first = 0, hole_last = 0;
            if (!circle_line(centre, outer / 2, y, first, last))
                break;
            if (inner <= 0 || !circle_line(centre, inner / 2, y, hole_first, hole_last)) {
                line.push_back({first, last});
                continue;
            }
            if (first < hole_first)
                line.push_back({first, std::min(last, hole_first - 1)});
            if (hole_last < last)
                line.push_back({std::max(first, hole_last + 1), last});
        }
        if (line.empty())
            continue;
        if (budget && !budget->spend(static_cast<long>(line.size())))
            return s;
        tidy(line);
        s.lines_.emplace_hint(s.lines_.end(), y, line);
    }
    return s;
}

void span_set::add_run(int y, int first, int last)
{
    lines_[y].push_back({first, last});
    untidy_.push_back(y);
}

void span_set::add(const span_set& other)
{
    other.tidy_all();
    auto hint = lines_.begin();
    for (const auto& [y, runs] : other.lines_)
        take_line(hint, y, runs);
}

void span_set::add(span_set&& other)
{
    other.tidy_all();
    auto hint = lines_.begin();
    for (auto& [y, runs] : other.lines_)
        take_line(hint, y, std::move(runs));
    other.lines_.clear();
}

void span_set::subtract(const span_set& other)
{
    other.tidy_all();
    // Each line's runs are made in `kept` and the two swapped, so that the
    // room of one line serves the next; the lines come in order, so the
    // one after the last is tried before a search.
    std::vector<run> kept;
    auto next = lines_.begin();
    for (const auto& [y, runs] : other.lines_) {
        auto it = next != lines_.end() && next->first == y ? next : lines_.find(y);
        if (it == lines_.end())
            continue;
        tidy(it->second);
        minus(it->second, runs, kept);
        it->second.swap(kept);
        next = it->second.empty() ? lines_.erase(it) : std::next(it);
    }
}

void span_set::tidy_all() const
{
    if (untidy_.empty())
        return;
    // A line marked many times (a board's strokes and regions over the same
    // lines) makes more marks than lines: then every line is looked at, in
    // order, rather than the marks sorted; a line already tidy is left as it is.
    if (untidy_.size() >= lines_.size()) {
        for (auto& line : lines_)
            tidy(line.second);
        untidy_.clear();
        return;
    }
    std::sort(untidy_.begin(), untidy_.end());
    untidy_.erase(std::unique(untidy_.begin(), untidy_.end()), untidy_.end());
    for (int y : untidy_)
        if (auto it = lines_.find(y); it != lines_.end())
            tidy(it->second);
    untidy_.clear();
}

const std::map<int, std::vector<span_set::run>>& span_set::lines() const
{
    tidy_all();
    return lines_;
}

bool span_set::empty() const { return lines_.empty(); }

span_set span_set::shifted(int dx, int dy) const
{
    tidy_all();
    span_set s;
    for (const auto& [y, runs] : lines_) {
        auto& line = s.lines_.emplace_hint(s.lines_.end(), y + dy, runs.size())->second;
        for (std::size_t i = 0; i < runs.size(); ++i)
            line[i] = {runs[i].first + dx, runs[i].second + dx};
    }
    return s;
}

bool span_set::bounds(int& x_min, int& x_max, int& y_min, int& y_max) const
{
    tidy_all();
    if (lines_.empty())
        return false;
    y_min = lines_.begin()->first;
    y_max = lines_.rbegin()->first;
    x_min = INT_MAX;
    x_max = INT_MIN;
    for (const auto& [y, runs] : lines_) {
        x_min = std::min(x_min, runs.front().first);
        x_max = std::max(x_max, runs.back().second);
    }
    return true;
}

long span_set::dots() const
{
    long n = 0;
    for (const auto& [y, runs] : lines())
        for (const auto& [first, last] : runs)
            n += last - first + 1;
    return n;
}

// The lines of the set with fewer are looked for in the other: a small
// feature is tried against a large clear shape in the time of its own lines.
bool span_set::intersects(const span_set& other) const
{
    const bool fewer = lines().size() <= other.lines().size();
    const auto& few = fewer ? lines_ : other.lines_;
    const auto& many = fewer ? other.lines_ : lines_;
    for (const auto& [y, runs] : few) {
        auto it = many.find(y);
        if (it == many.end())
            continue;
        for (std::size_t i = 0, j = 0; i < it->second.size() && j < runs.size();) {
            if (it->second[i].second < runs[j].first)
                ++i;
            else if (runs[j].second < it->second[i].first)
                ++j;
            else
                return true;
        }
    }
    return false;
}

}  // namespace importer
