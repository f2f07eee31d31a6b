#include "importer/span_set.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include "importer/error.h"
#include "platform/processors.h"

namespace importer {

unsigned fill_threads = 0;

namespace {

// Apart from the checks, so that each check is made in place.
[[noreturn, gnu::cold, gnu::noinline]] void beyond_any_plot()
{
    throw import_error(0, "a shape reaches beyond any plot");
}

// A whole number of mils as a dot; beyond the reach of any shape is a fault
// of the caller, never a wrapped dot.
int dot_at(double v)
{
    if (!(std::abs(v) <= 1 << 30)) [[unlikely]]
        beyond_any_plot();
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
    // By first dots alone: runs that start together are joined whatever
    // their order.
    const auto before = [](const span_set::run& l, const span_set::run& r) { return l.first < r.first; };
    if (n <= 8) {  // a stroke's line has its band and two circles: sorted in place, without the library's set-up
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = i; j > 0 && before(line[j], line[j - 1]); --j)
                std::swap(line[j], line[j - 1]);
    } else {
        std::sort(line, line + n, before);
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

// A line's runs as a walk of few edges makes them, in room for `most`
// without the heap: the edges' pairs, and a stroke's two circles.
template <std::size_t most>
struct few_runs {
    span_set::run runs[most];
    std::size_t n = 0;
    void clear() { n = 0; }
    void push_back(span_set::run r) { runs[n++] = r; }
    bool empty() const { return n == 0; }
    // Tidy, as tidy() makes them.
    std::span<const span_set::run> tidied() { return {runs, n = tidy(runs, n)}; }
};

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
    template <class Line>
    std::size_t runs(int y, Line& line) const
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
    few_runs<small_contour / 2> line;
    for (int y = edges.lowest(); y <= edges.highest(); ++y) {
        line.clear();
        const std::size_t crossings = edges.runs(y, line);
        if (crossings == 0)
            continue;
        if (budget && !budget->spend(static_cast<long>(crossings)))
            return;
        if (!line.empty())
            take(y, line.tidied());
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
            take(y, std::span<const span_set::run>(line));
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
    walk_fill(contours, budget, [&s](int y, std::span<const run> runs) { s.put(y, runs); });
    return s;
}

span_set::extent span_set::add_fill(const std::vector<contour>& contours, dot_budget* budget)
{
    extent e;
    walk_fill(contours, budget, [&](int y, std::span<const run> runs) {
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
        walk_edges({band}, nullptr, [&band_runs](int y, std::span<const span_set::run> line) {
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
    // The circles' runs, and the band's: a few-cornered band's by its edges,
    // in room without the heap, a band of more corners' from its list.
    const auto walk = [&](auto& line, auto band_line) {
        for (; y <= end; ++y) {
            line.clear();
            band_line(y, line);
            int first = 0, last = 0;
            for (int k = 0; k < 2; ++k)  // a long stroke's lines are mostly beyond both circles
                if (y >= circle_rows[k][0] && y <= circle_rows[k][1] && circle_span(k ? b : a, r, y, first, last))
                    line.push_back({first, last});
            if (!line.empty())
                take(y, line.tidied());
        }
    };
    if (few) {
        few_runs<small_contour / 2 + 2> line;
        walk(line, [&small](int row, auto& into) { small.runs(row, into); });
        return;
    }
    auto next_band = band_runs.begin();
    struct listed_runs : std::vector<span_set::run> {
        std::span<const span_set::run> tidied()
        {
            tidy(*this);
            return *this;
        }
    } line;
    walk(line, [&](int row, auto& into) {
        for (; next_band != band_runs.end() && next_band->first == row; ++next_band)
            into.push_back(next_band->second);
    });
}

}  // namespace

span_set span_set::stroke(const contour& band, point a, point b, double diameter)
{
    span_set s;
    walk_stroke(band, a, b, diameter, [&s](int y, std::span<const run> runs) { s.put(y, runs); });
    return s;
}

span_set::extent span_set::add_stroke(const contour& band, point a, point b, double diameter, long& lines)
{
    extent e;
    lines = 0;
    walk_stroke(band, a, b, diameter, [&](int y, std::span<const run> runs) {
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
constexpr long most_rows = long{1} << 22;
// Runs a set may hold, as its lines' places name them.
constexpr std::size_t most_runs = UINT32_MAX;

// A cut's run waits turned over, its first past its last, beside the
// additions, which never are.
bool is_cut(span_set::run r) { return r.first > r.second; }
span_set::run turned_over(span_set::run r) { return {r.second + 1, r.first}; }
span_set::run turned_back(span_set::run r) { return {r.second, r.first - 1}; }

// The runs of one line, its additions and cuts in the order made, as
// sorted, disjoint and joined runs at `out`, which lies at or before
// `line`: never more than the line had, as each cut splits one run at most.
// How many there are.
std::size_t settle_line(span_set::run* line, std::size_t n, span_set::run* out, std::vector<span_set::run>& kept,
                        std::vector<span_set::run>& cuts, std::vector<span_set::run>& made)
{
    if (std::none_of(line, line + n, is_cut)) {
        n = tidy(line, n);
        if (out != line)
            std::copy(line, line + n, out);
        return n;
    }
    kept.clear();
    bool loose = false;
    for (std::size_t i = 0; i < n;) {
        if (!is_cut(line[i])) {
            kept.push_back(line[i++]);
            loose = true;
            continue;
        }
        cuts.clear();  // cuts in a row come to one cut of their union
        for (; i < n && is_cut(line[i]); ++i)
            cuts.push_back(turned_back(line[i]));
        if (kept.empty())
            continue;
        if (loose)
            tidy(kept), loose = false;
        tidy(cuts);
        minus(kept, cuts, made);
        kept.swap(made);
    }
    if (loose)
        tidy(kept);
    std::copy(kept.begin(), kept.end(), out);
    return kept.size();
}

// The lines from `first` to before `last` of runs placed by line, each
// line's from where the one before it ends to starts[line], merged in place
// and packed from `out` on: their starts take where they now begin. Where
// they end, and in `lines` how many have runs.
std::size_t settle_band(span_set::run* placed, std::vector<std::uint32_t>& starts, std::size_t first,
                        std::size_t last, std::size_t begin, std::size_t& lines)
{
    std::vector<span_set::run> kept, cuts, made;
    std::size_t out = begin;
    lines = 0;
    for (std::size_t r = first; r < last; ++r) {
        const std::size_t end = starts[r];
        starts[r] = static_cast<std::uint32_t>(out);
        const std::size_t n = settle_line(placed + begin, end - begin, placed + out, kept, cuts, made);
        out += n;
        lines += n != 0;
        begin = end;
    }
    return out;
}

// Threads to merge `total` waiting and held runs on: one below what a
// thread's start costs, else the processors' own, at most four, unless set.
unsigned merging_threads(std::size_t total)
{
    if (total < span_set::merged_apart_from)
        return 1;
    return fill_threads ? fill_threads : std::min(platform::usable_processors(), 4u);
}

// Every line's runs merged as settle_band() merges them and packed from the
// start: in bands of about as many runs each, one a thread, each packed in
// its own room, then moved up behind the band before. Where they end, and
// in `lines` how many have runs.
std::size_t settle_lines(span_set::run* placed, std::vector<std::uint32_t>& starts, unsigned threads,
                         std::size_t& lines)
{
    const std::size_t rows = starts.size() - 1, total = starts[rows - 1];
    if (threads <= 1) {
        const std::size_t out = settle_band(placed, starts, 0, rows, 0, lines);
        starts[rows] = static_cast<std::uint32_t>(out);
        return out;
    }
    // Each band is its thread's alone until the threads are joined (the
    // caller's where no thread could start for it): its lines' starts, its
    // runs in `placed`, and what it says in its entry.
    struct band {
        std::size_t first, begin, out = 0, lines = 0;
        std::exception_ptr failed;
    };
    std::vector<band> bands;
    for (unsigned k = 0; k < threads; ++k) {
        const std::size_t share = total / threads * k;
        const std::size_t first = k == 0 ? 0
                                         : static_cast<std::size_t>(
                                               std::upper_bound(starts.begin(), starts.begin() + static_cast<long>(rows),
                                                                static_cast<std::uint32_t>(share)) - starts.begin());
        if (first < rows && (bands.empty() || first > bands.back().first))
            bands.push_back({first, first == 0 ? 0 : starts[first - 1], 0, 0, nullptr});
    }
    const auto merge = [&](std::size_t k) {
        band& b = bands[k];
        try {
            const std::size_t last = k + 1 < bands.size() ? bands[k + 1].first : rows;
            b.out = settle_band(placed, starts, b.first, last, b.begin, b.lines);
        } catch (...) {
            b.failed = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        others.reserve(bands.size() - 1);
        std::size_t started = 1;
        try {
            for (; started < bands.size(); ++started)
                others.emplace_back(merge, started);
        } catch (const std::system_error&) {
            // No thread more can start: the bands left are merged here.
        }
        merge(0);
        for (std::size_t k = started; k < bands.size(); ++k)
            merge(k);
    }
    std::size_t out = 0;
    lines = 0;
    for (std::size_t k = 0; k < bands.size(); ++k) {
        const band& b = bands[k];
        if (b.failed)
            std::rethrow_exception(b.failed);
        const std::size_t last = k + 1 < bands.size() ? bands[k + 1].first : rows;
        const std::size_t moved = b.begin - out;
        if (moved)
            std::copy(placed + b.begin, placed + b.out, placed + out);
        for (std::size_t r = b.first; r < last; ++r)
            starts[r] -= static_cast<std::uint32_t>(moved);
        out += b.out - b.begin;
        lines += b.lines;
    }
    starts[rows] = static_cast<std::uint32_t>(out);
    return out;
}

}  // namespace

void span_set::wait(int y, std::span<const run> runs, bool cuts)
{
    if (y < low_ || y > high_) {
        low_ = std::min(low_, y), high_ = std::max(high_, y);
        if (static_cast<long>(high_) - low_ >= most_rows)
            beyond_any_plot();
    }
    // In blocks that never move, each up to twice the last and at most
    // `most` unless one line needs more: a board's many are never copied as
    // they come, nor a small shape's few given room for many.
    if (pending_.empty() || pending_.back().capacity() - pending_.back().size() < runs.size()) {
        constexpr std::size_t first = 64, most = 8192;
        const std::size_t room = pending_.empty() ? first : std::min(most, 2 * pending_.back().capacity());
        pending_.emplace_back().reserve(std::max(room, runs.size()));
    }
    std::vector<waiting>& block = pending_.back();
    for (const run& r : runs)
        block.push_back({y, cuts ? turned_over(r) : r});
}

void span_set::put(int y, std::span<const run> runs)
{
    if (starts_.empty() && pending_.empty()) {
        base_ = low_ = high_ = y;
        starts_.push_back(0);
    } else if (!pending_.empty() || y <= high_) {
        wait(y, runs, false);
        return;
    }
    // Past the last line and nothing waiting: the runs go straight in.
    if (static_cast<long>(y) - base_ >= most_rows)
        beyond_any_plot();
    if (runs_.size() + runs.size() > most_runs)
        throw import_error(0, "a shape has more runs of dots than a set holds");
    starts_.resize(static_cast<std::size_t>(y - base_) + 1, static_cast<std::uint32_t>(runs_.size()));
    runs_.insert(runs_.end(), runs.begin(), runs.end());
    starts_.push_back(static_cast<std::uint32_t>(runs_.size()));
    high_ = y;
    ++lines_;
}

void span_set::add_run(int y, int first, int last) { put(y, std::array<run, 1>{run{first, last}}); }

void span_set::add(const span_set& other)
{
    if (pending_.empty() && lines_ == 0) {
        *this = other;
        return;
    }
    for (const line l : other.lines())
        put(l.y, l.runs);
}

void span_set::add(span_set&& other)
{
    other.settle();
    if (pending_.empty() && lines_ == 0)
        *this = std::move(other);
    else
        add(std::as_const(other));
    other = span_set();
}

// A cut waits with the additions; lines beyond all this set holds or
// awaits have nothing for it to cut.
void span_set::subtract(const span_set& other)
{
    if (starts_.empty() && pending_.empty())
        return;
    for (const line l : other.lines()) {
        if (l.y < low_ || l.y > high_)
            continue;
        wait(l.y, l.runs, true);
        cuts_waiting_ = true;
    }
}

// What waits merged into the lines: counted into place by line, behind the
// runs each line has, and each line's merged once, in the order they came.
void span_set::settle() const
{
    if (pending_.empty())
        return;
    const std::size_t had = rows();
    const int low = low_;
    const std::size_t rows = static_cast<std::size_t>(static_cast<long>(high_) - low) + 1;
    const std::size_t shift = static_cast<std::size_t>(static_cast<long>(base_) - low);
    std::vector<std::uint32_t> starts(rows + 1, 0);
    for (std::size_t i = 0; i < had; ++i)
        starts[shift + i + 1] = starts_[i + 1] - starts_[i];
    for (const std::vector<waiting>& block : pending_)
        for (const waiting& w : block)
            ++starts[static_cast<std::size_t>(w.y - low) + 1];
    std::size_t total = 0;
    for (std::uint32_t& s : starts) {
        total += s;
        if (total > most_runs)
            throw import_error(0, "a shape has more runs of dots than a set holds");
        s = static_cast<std::uint32_t>(total);
    }
    // Each line's runs from its start on; its start moves to its end.
    std::vector<run> placed(total);
    for (std::size_t i = 0; i < had; ++i) {
        std::uint32_t& at = starts[shift + i];
        at = static_cast<std::uint32_t>(std::copy(runs_.begin() + starts_[i], runs_.begin() + starts_[i + 1],
                                                  placed.begin() + at) - placed.begin());
    }
    for (const std::vector<waiting>& block : pending_)
        for (const waiting& w : block)
            placed[starts[static_cast<std::size_t>(w.y - low)]++] = w.r;
    pending_ = {};
    cuts_waiting_ = false;
    runs_ = {};
    lines_ = 0;
    const std::size_t out = settle_lines(placed.data(), starts, merging_threads(total), lines_);
    placed.resize(out);
    runs_ = std::move(placed);
    starts_ = std::move(starts);
    base_ = low;
}

std::size_t span_set::next_row(std::size_t i) const
{
    while (i < rows() && starts_[i] == starts_[i + 1])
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
    settle();
    return line_view(this);
}

std::span<const span_set::run> span_set::runs_at(int y) const
{
    settle();
    const long i = static_cast<long>(y) - base_;
    if (i < 0 || i >= static_cast<long>(rows()))
        return {};
    return line_at(static_cast<std::size_t>(i)).runs;
}

// Without cuts waiting, whatever waits has dots.
bool span_set::empty() const
{
    if (cuts_waiting_)
        settle();
    return lines_ == 0 && pending_.empty();
}

span_set span_set::shifted(int dx, int dy) const
{
    settle();
    span_set s = *this;
    s.base_ += dy, s.low_ += dy, s.high_ += dy;
    for (run& r : s.runs_)
        r = {r.first + dx, r.second + dx};
    return s;
}

bool span_set::bounds(int& x_min, int& x_max, int& y_min, int& y_max) const
{
    settle();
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
