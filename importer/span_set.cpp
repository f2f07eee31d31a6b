#include "importer/span_set.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Sorted and disjoint, neighbours joined, in place; how many runs remain.
std::size_t tidy(span_set::run* line, std::size_t n)
{
    bool clean = true;
    for (std::size_t i = 1; i < n && clean; ++i)
        clean = line[i].first > line[i - 1].second + 1;
    if (clean)
        return n;
    if (n <= 8) {  // a stroke's line has its band and two circles: sorted in place, without the library's set-up
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = i; j > 0 && line[j] < line[j - 1]; --j)
                std::swap(line[j], line[j - 1]);
    } else {
        std::sort(line, line + n);
    }
    std::size_t out = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (line[i].first <= line[out].second + 1)
            line[out].second = std::max(line[out].second, line[i].second);
        else
            line[++out] = line[i];
    }
    return out + 1;
}

void tidy(std::vector<span_set::run>& line) { line.resize(tidy(line.data(), line.size())); }

// The runs of `a` less those of `b`, into `out`.
void minus(std::span<const span_set::run> a, std::span<const span_set::run> b, std::vector<span_set::run>& out)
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

// An edge that crosses rows, by the first and last: kept small, as a large
// region has tens of thousands.
struct edge {
    std::uint32_t contour, corner;
    int first_row, last_row;
};

// An edge that crosses the row being walked.
struct active_edge {
    const point* a;
    const point* b;  // as the contour runs, so the crossing is worked out alike for every row
    int last_row;
    int contour;
    double x;  // where it crosses the row
};

// The active edges in the order of their crossings within their contours.
// Those from the last row, the first `kept`, keep its order, so the new
// row's is mostly that one: they are sorted by insertion, unless that comes
// to more moves than a sort would, and the edges new on the row are sorted
// apart and merged in, by way of `merged`.
void sort_crossings(std::vector<active_edge>& active, std::size_t kept, std::vector<active_edge>& merged)
{
    const auto before = [](const active_edge& l, const active_edge& r) {
        return l.contour != r.contour ? l.contour < r.contour : l.x < r.x;
    };
    const auto last_row_end = active.begin() + static_cast<long>(kept);
    const std::size_t most_moves = kept + 16;
    std::size_t moves = 0;
    for (std::size_t i = 1; i < kept; ++i) {
        if (!before(active[i], active[i - 1]))
            continue;
        const active_edge e = active[i];
        std::size_t j = i;
        for (; j > 0 && before(e, active[j - 1]); --j)
            active[j] = active[j - 1];
        active[j] = e;
        moves += i - j;
        if (moves > most_moves) {
            std::sort(active.begin(), last_row_end, before);
            break;
        }
    }
    if (kept == active.size())
        return;
    std::sort(last_row_end, active.end(), before);
    merged.clear();
    std::merge(active.begin(), last_row_end, last_row_end, active.end(), std::back_inserter(merged), before);
    active.swap(merged);
}

// Half-open in Y, so a vertex on a row is counted once.
int first_row(const point& a, const point& b) { return dot_at(std::ceil(std::min(a.y, b.y))); }
int last_row(const point& a, const point& b) { return dot_at(std::ceil(std::max(a.y, b.y))) - 1; }

// The most corners of a contour whose rows are walked looking at every edge.
constexpr std::size_t small_contour = 8;

// The edges of a contour of few corners that cross rows: each row's
// crossings are found by looking at every edge rather than kept in lists.
// A closed contour's edges cross every row between its first and last.
class few_edges {
public:
    few_edges() = default;
    explicit few_edges(const contour& k)  // of at most small_contour corners
    {
        for (std::size_t i = 0; i < k.size(); ++i) {
            const point& a = k[i];
            const point& b = k[(i + 1) % k.size()];
            const int first = first_row(a, b), last = last_row(a, b);
            if (a.y != b.y && first <= last) {
                edges_[n_++] = {a, b, first, last};
                lowest_ = std::min(lowest_, first);
                highest_ = std::max(highest_, last);
            }
        }
    }
    int lowest() const { return lowest_; }
    int highest() const { return highest_; }
    // The runs of row y appended to `line`, paired as walk_edges() pairs a
    // contour's crossings; how many edges cross the row.
    std::size_t runs(int y, std::vector<span_set::run>& line) const
    {
        double xs[small_contour];
        std::size_t crossings = 0;
        for (std::size_t i = 0; i < n_; ++i)
            if (const crossing_edge& e = edges_[i]; e.first_row <= y && y <= e.last_row) {
                const double x = e.a.x + (y - e.a.y) / (e.b.y - e.a.y) * (e.b.x - e.a.x);
                std::size_t j = crossings++;
                for (; j > 0 && x < xs[j - 1]; --j)
                    xs[j] = xs[j - 1];
                xs[j] = x;
            }
        for (std::size_t i = 0; i + 1 < crossings; i += 2) {
            const int first = dot_at(std::ceil(xs[i]));
            const int last = dot_at(std::ceil(xs[i + 1])) - 1;
            if (first <= last)
                line.push_back({first, last});
        }
        return crossings;
    }

private:
    struct crossing_edge {
        point a, b;  // as the contour runs, so the crossing is worked out alike for every row
        int first_row, last_row;
    };
    crossing_edge edges_[small_contour];
    std::size_t n_ = 0;
    int lowest_ = INT_MAX, highest_ = INT_MIN;
};

// A contour of few corners, one row at a time as walk_edges() walks it.
template <class Take>
void walk_small(const contour& k, dot_budget* budget, Take take)
{
    const few_edges edges(k);
    std::vector<span_set::run> line;
    for (int y = edges.lowest(); y <= edges.highest(); ++y) {
        line.clear();
        const std::size_t crossings = edges.runs(y, line);
        if (crossings == 0)
            continue;
        if (budget && !budget->spend(static_cast<long>(crossings)))
            return;
        if (!line.empty()) {
            tidy(line);
            take(y, std::as_const(line));
        }
    }
}

// Rows are walked once with a list of the edges that cross them; each row's
// crossings are paired within their contour and the runs merged once. Each
// line that has dots goes to `take` as (row, runs), tidy, rows in order; the
// runs' room serves every line, so `take` copies what it keeps.
template <class Take>
void walk_edges(const std::vector<contour>& contours, dot_budget* budget, Take take)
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
            const int first = first_row(a, b), last = last_row(a, b);
            if (a.y != b.y && first <= last)
                edges.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i), first, last});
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
    std::vector<active_edge> active, merged;
    std::vector<span_set::run> line;
    std::size_t next = 0;
    for (int y = lowest; next < edges.size() || !active.empty(); ++y) {
        if (active.empty() && nth(next).first_row > y)
            y = nth(next).first_row;
        const std::size_t kept = active.size();
        for (; next < edges.size() && nth(next).first_row == y; ++next) {
            const contour& k = contours[nth(next).contour];
            const point& a = k[nth(next).corner];
            const point& b = k[(nth(next).corner + 1) % k.size()];
            active.push_back({&a, &b, nth(next).last_row, static_cast<int>(nth(next).contour), 0});
        }
        if (budget && !budget->spend(static_cast<long>(active.size())))
            return;
        for (active_edge& e : active)
            e.x = e.a->x + (y - e.a->y) / (e.b->y - e.a->y) * (e.b->x - e.a->x);
        sort_crossings(active, kept, merged);
        line.clear();
        // Half-open in X too: a region 100 mils wide fills 100 dots.
        for (std::size_t i = 0; i + 1 < active.size(); i += 2) {
            const int first = dot_at(std::ceil(active[i].x));
            const int last = dot_at(std::ceil(active[i + 1].x)) - 1;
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

// The fill's lines as walk_edges() gives them; a single small contour by
// walk_small().
template <class Take>
void walk_fill(const std::vector<contour>& contours, dot_budget* budget, Take take)
{
    if (contours.size() == 1 && contours.front().size() <= small_contour)
        return walk_small(contours.front(), budget, take);
    walk_edges(contours, budget, take);
}

}  // namespace

span_set span_set::fill(const std::vector<contour>& contours, dot_budget* budget)
{
    span_set s;
    walk_fill(contours, budget, [&s](int y, const std::vector<run>& runs) { s.put(y, runs); });
    return s;
}

span_set::extent span_set::add_fill(const std::vector<contour>& contours, dot_budget* budget)
{
    extent e;
    walk_fill(contours, budget, [&](int y, const std::vector<run>& runs) {
        e.take(y, runs.front().first, runs.back().second);
        put(y, runs);
    });
    return e;
}

namespace {

// The dots of line y that circle() gives a circle of radius r about
// `centre`, for a line from the circle's first to its last; false when the
// line has none.
bool circle_span(point centre, double r, int y, int& first, int& last)
{
    const double dy = y - centre.y;
    const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
    first = dot_at(std::ceil(centre.x - half));
    last = dot_at(std::floor(centre.x + half));
    return first <= last;
}

// The same for any line.
bool circle_line(point centre, double r, int y, int& first, int& last)
{
    if (y < dot_at(std::ceil(centre.y - r)) || y > dot_at(std::floor(centre.y + r)))
        return false;
    return circle_span(centre, r, y, first, last);
}

}  // namespace

span_set span_set::circle(point centre, double diameter)
{
    span_set s;
    const double r = diameter / 2;
    int first = 0, last = 0;
    for (int y = dot_at(std::ceil(centre.y - r)), end = dot_at(std::floor(centre.y + r)); y <= end; ++y)
        if (circle_span(centre, r, y, first, last))
            s.put(y, std::array<run, 1>{run{first, last}});
    return s;
}

namespace {

// Each line of a round tool's stroke that has dots to `take` as (row, runs),
// tidy, rows in order: the band's runs joined with its two circles' as each
// line is made.
template <class Take>
void walk_stroke(const contour& band, point a, point b, double diameter, Take take)
{
    // A band of few corners is walked row by row with the circles; one of
    // more corners is filled first, its runs by row in one list.
    const bool few = band.size() <= small_contour;
    const few_edges small = few ? few_edges(band) : few_edges();
    std::vector<std::pair<int, span_set::run>> band_runs;
    if (!few)
        walk_edges({band}, nullptr, [&band_runs](int y, const std::vector<span_set::run>& line) {
            for (const span_set::run& r : line)
                band_runs.emplace_back(y, r);
        });
    const double r = diameter / 2;
    const int circle_rows[2][2] = {{dot_at(std::ceil(a.y - r)), dot_at(std::floor(a.y + r))},
                                   {dot_at(std::ceil(b.y - r)), dot_at(std::floor(b.y + r))}};
    int y = std::min({circle_rows[0][0], circle_rows[1][0], small.lowest()});
    int end = std::max({circle_rows[0][1], circle_rows[1][1], small.highest()});
    if (!band_runs.empty())
        y = std::min(y, band_runs.front().first), end = std::max(end, band_runs.back().first);
    std::vector<span_set::run> line;
    auto next_band = band_runs.begin();
    for (; y <= end; ++y) {
        line.clear();
        small.runs(y, line);
        for (; next_band != band_runs.end() && next_band->first == y; ++next_band)
            line.push_back(next_band->second);
        int first = 0, last = 0;
        for (int k = 0; k < 2; ++k)  // a long stroke's lines are mostly beyond both circles
            if (y >= circle_rows[k][0] && y <= circle_rows[k][1] && circle_span(k ? b : a, r, y, first, last))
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
    walk_stroke(band, a, b, diameter, [&s](int y, const std::vector<run>& runs) { s.put(y, runs); });
    return s;
}

span_set::extent span_set::add_stroke(const contour& band, point a, point b, double diameter, long& lines)
{
    extent e;
    lines = 0;
    walk_stroke(band, a, b, diameter, [&](int y, const std::vector<run>& runs) {
        e.take(y, runs.front().first, runs.back().second);
        ++lines;
        put(y, runs);
    });
    return e;
}

span_set span_set::rings(point centre, std::vector<std::pair<double, double>> diameters, dot_budget* budget)
{
    span_set s;
    // Largest first: a line that misses one ring misses every ring after it.
    std::sort(diameters.begin(), diameters.end(), std::greater<>());
    const double reach = diameters.empty() ? -1 : diameters.front().first / 2;
    std::vector<run> runs;
    for (int y = dot_at(std::ceil(centre.y - reach)), end = dot_at(std::floor(centre.y + reach)); y <= end; ++y) {
        runs.clear();
        for (const auto& [outer, inner] : diameters) {
            int first = 0, last = 0, hole_first = 0, hole_last = 0;
            if (!circle_line(centre, outer / 2, y, first, last))
                break;
            if (inner <= 0 || !circle_line(centre, inner / 2, y, hole_first, hole_last)) {
                runs.push_back({first, last});
                continue;
            }
            if (first < hole_first)
                runs.push_back({first, std::min(last, hole_first - 1)});
            if (hole_last < last)
                runs.push_back({std::max(first, hole_last + 1), last});
        }
        if (runs.empty())
            continue;
        if (budget && !budget->spend(static_cast<long>(runs.size())))
            return s;
        tidy(runs);
        s.put(y, runs);
    }
    return s;
}

namespace {

// Rows a set may span: far beyond any plot, and an index of them small.
constexpr std::size_t most_rows = std::size_t{1} << 22;
// Room in runs_ a row's place can name.
constexpr std::size_t most_runs = (std::size_t{1} << 31) - 1;

}  // namespace

span_set::row& span_set::grow_to(int y)
{
    if (rows_.empty()) {
        base_ = y;
        rows_.resize(1);
        return rows_[0];
    }
    if (y < base_) {
        const std::size_t below = static_cast<std::size_t>(static_cast<long>(base_) - y);
        const std::size_t size = rows_.size() + below;
        if (size > most_rows)
            throw import_error(0, "a shape reaches beyond any plot");
        // Spare rows below too, so that lines added downward do not each
        // move every row.
        const std::size_t shift = below + std::min(rows_.size(), most_rows - size);
        rows_.insert(rows_.begin(), shift, row{});
        base_ -= static_cast<int>(shift);
    } else if (const std::size_t i = static_cast<std::size_t>(static_cast<long>(y) - base_); i >= rows_.size()) {
        if (i >= most_rows)
            throw import_error(0, "a shape reaches beyond any plot");
        rows_.resize(i + 1);
    }
    return rows_[static_cast<std::size_t>(static_cast<long>(y) - base_)];
}

span_set::row* span_set::find_row(int y) const
{
    const long i = static_cast<long>(y) - base_;
    if (i < 0 || i >= static_cast<long>(rows_.size()))
        return nullptr;
    return &rows_[static_cast<std::size_t>(i)];
}

// Room for `count` runs in a row, more than it has room for, its runs
// kept. The room at the end of runs_ grows in place; any other moves, to
// room for twice as many as it had, rounded up to a power of two, taken
// from the rooms other rows have left where there is one of that size, so
// that room left behind is taken again.
void span_set::make_room(row& r, std::size_t count)
{
    const std::size_t room = r.room;
    if (r.begin + room == runs_.size()) {
        if (r.begin + count > most_runs)
            throw import_error(0, "a shape has more runs of dots than a set holds");
        runs_.resize(r.begin + count);
        r.room = static_cast<std::uint32_t>(count) & most_runs;
        return;
    }
    const std::size_t grown = std::bit_ceil(std::max(count, 2 * room));
    std::size_t begin = runs_.size();
    if (std::uint32_t& first_left = left_[static_cast<std::size_t>(std::countr_zero(grown))]; first_left != 0) {
        begin = first_left - 1;
        first_left = static_cast<std::uint32_t>(runs_[begin].first);
    } else {
        if (begin + grown > most_runs)
            throw import_error(0, "a shape has more runs of dots than a set holds");
        runs_.resize(begin + grown);
    }
    std::copy_n(runs_.begin() + r.begin, r.count, runs_.begin() + static_cast<long>(begin));
    if (room > 0) {  // listed by the power of two it holds at least, linked through its first run
        std::uint32_t& first_left = left_[static_cast<std::size_t>(std::bit_width(room) - 1)];
        runs_[r.begin].first = static_cast<int>(first_left);
        first_left = r.begin + 1;
    }
    r.begin = static_cast<std::uint32_t>(begin);
    r.room = static_cast<std::uint32_t>(grown) & most_runs;
}

void span_set::put(int y, std::span<const run> runs)
{
    row& r = row_of(y);
    if (r.count == 0) {
        ++lines_;
        if (r.room == 0)
            r.begin = static_cast<std::uint32_t>(runs_.size());
    } else if (!r.untidy) {
        r.untidy = 1;
        untidy_.push_back(y);
    }
    if (r.count + runs.size() > r.room)
        make_room(r, r.count + runs.size());
    std::copy(runs.begin(), runs.end(), runs_.begin() + r.begin + r.count);
    r.count += static_cast<std::uint32_t>(runs.size());
    held_ += runs.size();
}

void span_set::add_run(int y, int first, int last) { put(y, std::array<run, 1>{run{first, last}}); }

void span_set::add(const span_set& other)
{
    if (lines_ == 0) {
        *this = other;
        return;
    }
    for (const line l : other.lines())
        put(l.y, l.runs);
}

void span_set::add(span_set&& other)
{
    other.tidy_all();
    if (lines_ == 0)
        *this = std::move(other);
    else
        add(std::as_const(other));
    other = span_set();
}

void span_set::subtract(const span_set& other)
{
    // Each line's runs are made in `kept` and go back in the row's room.
    std::vector<run> kept;
    for (const line l : other.lines()) {
        row* r = lines_ ? find_row(l.y) : nullptr;
        if (!r || r->count == 0)
            continue;
        tidy_row(*r);
        minus({runs_.data() + r->begin, r->count}, l.runs, kept);
        if (kept.size() > r->room)
            make_room(*r, kept.size());
        std::copy(kept.begin(), kept.end(), runs_.begin() + r->begin);
        held_ = held_ - r->count + kept.size();
        r->count = static_cast<std::uint32_t>(kept.size());
        lines_ -= kept.empty();
    }
}

void span_set::tidy_row(row& r) const
{
    if (!r.untidy)
        return;
    const std::size_t count = tidy(runs_.data() + r.begin, r.count);
    held_ -= r.count - count;
    r.count = static_cast<std::uint32_t>(count);
    r.untidy = 0;
}

// When runs_ is mostly room no run fills, as it is once a large set has
// grown, what the rows hold is packed together: a board's dots are read
// once they are all made, and what is written from them is made after.
void span_set::tidy_all() const
{
    for (int y : untidy_)
        tidy_row(*find_row(y));
    untidy_.clear();
    if (runs_.size() > 2 * held_ + 1024)
        pack();
}

void span_set::pack() const
{
    std::vector<run> packed(held_);
    std::size_t at = 0;
    for (row& r : rows_) {
        std::copy_n(runs_.begin() + r.begin, r.count, packed.begin() + static_cast<long>(at));
        r.begin = static_cast<std::uint32_t>(at);
        r.room = r.count & most_runs;
        at += r.count;
    }
    runs_.swap(packed);
    left_.fill(0);
}

std::size_t span_set::next_row(std::size_t i) const
{
    while (i < rows_.size() && rows_[i].count == 0)
        ++i;
    return i;
}

span_set::line_view::iterator& span_set::line_view::iterator::operator++()
{
    row_ = set_->next_row(row_ + 1);
    return *this;
}

bool span_set::line_view::operator==(const line_view& other) const
{
    return size() == other.size() && std::equal(begin(), end(), other.begin(), other.end(), [](line l, line r) {
               return l.y == r.y && std::ranges::equal(l.runs, r.runs);
           });
}

span_set::line_view span_set::lines() const
{
    tidy_all();
    return line_view(this);
}

std::span<const span_set::run> span_set::runs_at(int y) const
{
    tidy_all();
    const row* r = find_row(y);
    if (!r)
        return {};
    return {runs_.data() + r->begin, r->count};
}

bool span_set::empty() const { return lines_ == 0; }

span_set span_set::shifted(int dx, int dy) const
{
    tidy_all();
    span_set s = *this;
    s.base_ += dy;
    for (const row& r : s.rows_)  // the rows' runs only: the room they left links the rooms to take again
        for (std::size_t i = r.begin; i < r.begin + r.count; ++i)
            s.runs_[i] = {s.runs_[i].first + dx, s.runs_[i].second + dx};
    return s;
}

bool span_set::bounds(int& x_min, int& x_max, int& y_min, int& y_max) const
{
    tidy_all();
    if (lines_ == 0)
        return false;
    x_min = INT_MAX;
    x_max = INT_MIN;
    y_min = (*lines().begin()).y;
    for (const line l : lines()) {
        y_max = l.y;
        x_min = std::min(x_min, l.runs.front().first);
        x_max = std::max(x_max, l.runs.back().second);
    }
    return true;
}

long span_set::dots() const
{
    long n = 0;
    for (const line l : lines())
        for (const auto& [first, last] : l.runs)
            n += last - first + 1;
    return n;
}

// The lines of the set with fewer are looked for in the other: a small
// feature is tried against a large clear shape in the time of its own lines.
bool span_set::intersects(const span_set& other) const
{
    const bool fewer = lines().size() <= other.lines().size();
    const span_set& few = fewer ? *this : other;
    const span_set& many = fewer ? other : *this;
    for (const line l : few.lines()) {
        const std::span<const run> runs = many.runs_at(l.y);
        for (std::size_t i = 0, j = 0; i < runs.size() && j < l.runs.size();) {
            if (runs[i].second < l.runs[j].first)
                ++i;
            else if (l.runs[j].second < runs[i].first)
                ++j;
            else
                return true;
        }
    }
    return false;
}

}  // namespace importer
