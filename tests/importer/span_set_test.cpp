// The row-walking fill and the deferred merging of runs, checked dot by dot
// against plain tests on random shapes with a fixed seed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/error.h"
#include "importer/span_set.h"
#include "support/importer_dots.h"
#include "support/sanitizers.h"

namespace {

using namespace importer;

using test_dots::has;

// Inside one contour, even-odd: an odd count of its edges crossing the row
// at or left of the dot's centre, each edge half-open in Y.
bool inside(const contour& c, int x, int y)
{
    bool in = false;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const point& a = c[i];
        const point& b = c[(i + 1) % c.size()];
        if ((a.y <= y) != (b.y <= y) && a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x) <= x)
            in = !in;
    }
    return in;
}

// One to four contours of 3 to 9 corners, rows on whole mils when asked.
std::vector<contour> random_contours(std::mt19937& random, bool whole_rows)
{
    std::uniform_real_distribution<double> coordinate(-20, 60);
    std::uniform_int_distribution<int> corners(3, 9), count(1, 4);
    std::vector<contour> contours(static_cast<std::size_t>(count(random)));
    for (contour& c : contours) {
        c.resize(static_cast<std::size_t>(corners(random)));
        for (point& p : c)
            p = {coordinate(random), whole_rows ? std::round(coordinate(random)) : coordinate(random)};
    }
    return contours;
}

// A contour whose 8 to 30 slanted edges all pass through one point between
// two rows, joined by level ones at their ends: the order of the crossings
// turns over from one row to the next.
contour fan(std::mt19937& random)
{
    std::uniform_real_distribution<double> coordinate(-20, 60), middle(10, 30);
    const int edges = 2 * std::uniform_int_distribution<int>(4, 15)(random);
    const double c = middle(random);
    contour k;
    for (int i = 0; i < edges; ++i) {
        const point bottom{coordinate(random), -10}, top{2 * c - bottom.x, 11};
        if (i % 2 == 0)
            k.insert(k.end(), {bottom, top});
        else
            k.insert(k.end(), {top, bottom});
    }
    return k;
}

TEST(span_set, a_fill_is_the_union_of_its_contours_dot_for_dot)
{
    std::mt19937 random(16);
    for (int trial = 0; trial < 240; ++trial) {
        const std::vector<contour> contours = trial % 6 == 5 ? std::vector<contour>{fan(random)} : random_contours(random, trial % 2);
        const span_set s = span_set::fill(contours);
        for (int y = -22; y < 62; ++y)
            for (int x = -22; x < 62; ++x) {
                bool expected = false;
                for (const contour& c : contours)
                    expected = expected || inside(c, x, y);
                ASSERT_EQ(has(s, x, y), expected) << "trial " << trial << " at " << x << "," << y;
            }
    }
}


// A lone contour of few corners is walked looking at every edge on every
// row; among others it is walked from lists of edges. Both give the same
// lines and stop at the same row when the budget runs out: the other
// contour lies above, where no budget is left for it.
TEST(span_set, a_small_contour_alone_is_filled_as_among_others)
{
    std::mt19937 random(21);
    std::uniform_int_distribution<int> corners(3, 8);
    std::uniform_real_distribution<double> coordinate(-20, 60);
    const contour above = {{0, 1000}, {10, 1000}, {5, 1010}};
    for (int trial = 0; trial < 400; ++trial) {
        contour c(static_cast<std::size_t>(corners(random)));
        for (point& p : c)
            p = {coordinate(random), trial % 3 ? coordinate(random) : std::round(coordinate(random))};
        dot_budget all{1'000'000};
        const span_set alone = span_set::fill({c}, &all);
        span_set among = span_set::fill({c, above});
        among.subtract(span_set::fill({above}));
        ASSERT_EQ(alone.lines(), among.lines()) << "trial " << trial;
        const long spent = 1'000'000 - all.left;
        if (spent == 0)
            continue;
        const long given = std::uniform_int_distribution<long>(0, spent - 1)(random);
        dot_budget short_alone{given}, short_among{given};
        const span_set cut_alone = span_set::fill({c}, &short_alone);
        const span_set cut_among = span_set::fill({c, above}, &short_among);
        ASSERT_EQ(cut_alone.lines(), cut_among.lines()) << "trial " << trial << ", budget " << given;
        EXPECT_EQ(short_alone.left, short_among.left) << "trial " << trial;
    }
}
// Rings made line by line against each ring made as its outer circle less
// its inner one, and all of them joined.
TEST(span_set, rings_are_their_circles_less_their_holes)
{
    std::mt19937 random(19);
    std::uniform_real_distribution<double> centre(-3, 3), size(0, 60), share(0, 1);
    std::uniform_int_distribution<int> count(0, 6);
    for (int trial = 0; trial < 300; ++trial) {
        const point c{centre(random), trial % 3 ? centre(random) : std::round(centre(random))};
        std::vector<std::pair<double, double>> rings;
        span_set expected;
        for (int n = count(random); n > 0; --n) {
            const double outer = size(random), inner = trial % 5 ? outer * share(random) : -1;
            rings.push_back({outer, inner});
            span_set one = span_set::circle(c, outer);
            if (inner > 0)
                one.subtract(span_set::circle(c, inner));
            expected.add(one);
        }
        const span_set made = span_set::rings(c, rings);
        ASSERT_EQ(made.lines(), expected.lines()) << "trial " << trial;
    }
}

// A stroke made line by line against its band and its two circles joined.
TEST(span_set, a_stroke_is_its_band_and_its_end_circles)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> place(-40, 40), size(0, 30);
    for (int trial = 0; trial < 500; ++trial) {
        const point a{place(random), place(random)};
        const point b = trial % 7 ? point{place(random), trial % 5 ? place(random) : a.y} : a;
        const double d = size(random);
        contour band;
        if (trial % 7) {  // a slanted quadrilateral about the two ends, as a swept band is
            const double dx = b.x - a.x, dy = b.y - a.y, n = std::hypot(dx, dy) / (d / 2);
            band = {{a.x - dy / n, a.y + dx / n}, {b.x - dy / n, b.y + dx / n}, {b.x + dy / n, b.y - dx / n},
                    {a.x + dy / n, a.y - dx / n}};
        }
        if (trial % 3 == 0 && !band.empty()) {  // its sides split in three: a band of more corners than the row walk takes
            contour split;
            for (std::size_t i = 0; i < band.size(); ++i) {
                const point p = band[i], q = band[(i + 1) % band.size()];
                for (double t : {0.0, 1.0 / 3, 2.0 / 3})
                    split.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
            }
            band = split;
        }
        span_set expected = span_set::circle(a, d);
        expected.add(span_set::circle(b, d));
        if (!band.empty())
            expected.add(span_set::polygon(band));
        ASSERT_EQ(span_set::stroke(band, a, b, d).lines(), expected.lines()) << "trial " << trial;
    }
}

TEST(span_set, the_nearest_mil_is_the_library_s_rounding)
{
    std::mt19937 random(18);
    std::uniform_real_distribution<double> place(-40000, 40000);
    for (int n = 0; n < 200000; ++n) {
        double v = place(random);
        if (n % 4 == 1)
            v = std::floor(v) + 0.5;  // halves go away from zero
        else if (n % 4 == 2)
            v = std::nextafter(std::floor(v) + 0.5, n % 8 < 4 ? 0.0 : v);  // just beside them
        else if (n % 4 == 3)
            v = std::trunc(v) / 4096;  // small, and whole
        ASSERT_EQ(nearest_mil(v), std::lround(v)) << std::hexfloat << v;
    }
}

// A shape added straight into a set, by `add_straight` (which gives its
// extent), against adding the shape's `own` set: the same lines, over lines
// the set has and lines it has not, and the shape's extreme dots told.
template <class Straight>
void expect_added_straight(std::mt19937& random, int trial, const span_set& own, Straight add_straight)
{
    std::uniform_int_distribution<int> row(-25, 65), length(0, 30);
    span_set straight, through;
    for (int n = trial % 40; n > 0; --n) {
        const int y = row(random), first = row(random);
        straight.add_run(y, first, first + length(random));
    }
    through.add(straight);
    const span_set::extent e = add_straight(straight);
    through.add(span_set(own));
    ASSERT_EQ(straight.lines(), through.lines()) << "trial " << trial;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    ASSERT_EQ(e.any, own.bounds(x0, x1, y0, y1)) << "trial " << trial;
    if (e.any) {
        EXPECT_EQ(std::vector<int>({e.x_min, e.x_max, e.y_min, e.y_max}), std::vector<int>({x0, x1, y0, y1}))
            << "trial " << trial;
    }
}

TEST(span_set, a_fill_added_straight_is_the_fill_added)
{
    std::mt19937 random(19);
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<contour> contours = random_contours(random, false);
        expect_added_straight(random, trial, span_set::fill(contours),
                              [&](span_set& into) { return into.add_fill(contours); });
    }
}

// A stroke's lines are counted too.
TEST(span_set, a_stroke_added_straight_is_the_stroke_added)
{
    std::mt19937 random(20);
    std::uniform_real_distribution<double> coordinate(-20, 60), diameter(0.2, 12);
    for (int trial = 0; trial < 300; ++trial) {
        const point a{coordinate(random), coordinate(random)}, b{coordinate(random), coordinate(random)};
        const double d = diameter(random);
        contour band(trial % 5 ? 4 : 0);  // some without a band
        for (point& p : band)
            p = {coordinate(random), coordinate(random)};
        const span_set own = span_set::stroke(band, a, b, d);
        long lines = -1;
        expect_added_straight(random, trial, own, [&](span_set& into) { return into.add_stroke(band, a, b, d, lines); });
        EXPECT_EQ(lines, static_cast<long>(own.lines().size())) << "trial " << trial;
    }
}

// Over a few lines, and over many in any order, so that lines are added
// below, among and above those the set has, and cuts wait among additions
// on lines it has, lines still waiting and lines it has not; now and then
// the set is read, and moved; at last it is cut away whole.
TEST(span_set, additions_and_cuts_match_a_set_of_dots)
{
    struct spread {
        int rows, steps, every;
    };
    for (const spread& over : {spread{20, 2000, 97}, spread{400, 30000, 2999}}) {
        std::mt19937 random(17);
        std::uniform_int_distribution<int> position(0, 80), length(0, 12), row(0, over.rows), kind(0, 3), rows(1, 4),
            gap(1, 3);
        span_set s;
        std::set<std::pair<int, int>> dots;
        for (int step = 0; step < over.steps; ++step) {
            // A piece over a few lines, some of them skipped, so that a cut
            // walks lines it finds, lines it does not and lines it empties.
            span_set piece;
            const int first = position(random), last = first + length(random);
            const bool cut = kind(random) == 0;
            for (int n = rows(random), y = row(random); n > 0; --n, y += gap(random)) {
                piece.add_run(y, first, last);
                for (int x = first; x <= last; ++x)
                    cut ? (void)dots.erase({x, y}) : (void)dots.insert({x, y});
            }
            if (cut)
                s.subtract(piece);
            else
                s.add(piece);
            if (step % over.every == 0 || step == over.steps - 1) {
                long counted = 0;
                for (const auto& [line, runs] : s.lines())
                    for (std::size_t i = 0; i < runs.size(); ++i) {
                        if (i) {
                            ASSERT_GT(runs[i].first, runs[i - 1].second + 1) << "sorted, apart and joined";
                        }
                        for (int x = runs[i].first; x <= runs[i].second; ++x)
                            ASSERT_TRUE(dots.count({x, line}));
                        counted += runs[i].second - runs[i].first + 1;
                    }
                ASSERT_EQ(counted, static_cast<long>(dots.size()));
                ASSERT_EQ(s.dots(), counted);
                // Moved, and added to and cut on from there.
                s = s.shifted(3, -2);
                std::set<std::pair<int, int>> moved;
                for (const auto& [x, y] : dots)
                    moved.insert({x + 3, y - 2});
                dots.swap(moved);
            }
        }
        // Something waiting has dots; all of it cut away while it waits, none.
        s.add_run(over.rows / 2, 5, 6);
        EXPECT_FALSE(s.empty());
        span_set all;
        for (int y = -1000; y <= over.rows + 1000; ++y)
            all.add_run(y, -1000, 2000);
        s.subtract(all);
        EXPECT_TRUE(s.empty());
        // Dots waiting, below the lines of none it keeps: some.
        s.add_run(-5000, 5, 6);
        EXPECT_FALSE(s.empty());
        EXPECT_EQ(s.dots(), 2);
    }
}

// A set spans at most 2^22 lines, grown upward straight in or downward
// and upward while lines wait; one line more is refused. A cut reaching
// beyond all the set has is no line of it.
TEST(span_set, a_set_spans_at_most_2_to_the_22_lines)
{
    constexpr int most = 1 << 22;
    struct growth {
        std::vector<int> rows;  // added in this order
        bool refused;
    };
    for (const growth& g : {growth{{0, most - 1}, false}, growth{{0, most}, true}, growth{{most - 1, 0}, false},
                            growth{{most, 0}, true}, growth{{7, 5, most + 4}, false}, growth{{7, 5, most + 5}, true},
                            growth{{7, 8, 8 - most}, true}}) {
        span_set s;
        std::string refusal;
        try {
            for (int y : g.rows)
                s.add_run(y, 0, 1);
        } catch (const import_error& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, g.refused ? "a shape reaches beyond any plot" : "") << g.rows.back();
        if (!g.refused) {
            EXPECT_EQ(s.lines().size(), g.rows.size()) << g.rows.back();
        }
    }
    span_set s, far;
    s.add_run(0, 0, 9);
    far.add_run(-1000, 0, 9);
    far.add_run(0, 2, 3);
    far.add_run(1000, 0, 9);
    s.subtract(far);
    s.add_run(most - 1, 0, 9);
    EXPECT_EQ(s.dots(), 18);
}

// A set of `runs` runs and more, waiting, that parts in bands on every
// kind of line: additions over lines of many runs, of few and of none, some
// of them cut, beside lines held before the rest waited.
span_set large_set(std::mt19937& random, std::size_t runs)
{
    std::uniform_int_distribution<int> row(-100, 100), busy(0, 3), position(-2000, 2000), length(0, 40), kind(0, 9);
    span_set s;
    for (int y = -40; y < 40; y += 7)
        s.add_run(y, 0, 50 + y);
    for (std::size_t n = 0; n < runs;) {
        const int y = 3 * (kind(random) < 5 ? busy(random) : row(random)), first = position(random);
        span_set piece;
        for (int k = 0; k < 3; ++k, ++n)
            piece.add_run(y + 3 * k, first, first + length(random));
        if (kind(random) == 0)
            s.subtract(piece);
        else
            s.add(piece);
    }
    return s;
}

// Thread counts set for a test go back to the processors' own.
struct threads_restored {
    ~threads_restored() { fill_threads = 0; }
};

// A large set's lines merged in bands on several threads against the same
// merged on one.
TEST(fill_threads, the_lines_merged_on_several_threads_are_those_merged_on_one)
{
    threads_restored threads_back;
    std::mt19937 random(24);
    for (int trial = 0; trial < 2; ++trial) {
        // Well past the threshold: the cuts on lines the set does not reach yet never wait.
        const span_set s = large_set(random, span_set::merged_apart_from * static_cast<std::size_t>(1 + trial) + 1000);
        fill_threads = 1;
        const span_set one = s;
        ASSERT_FALSE(one.lines().empty());  // merged here, on one thread
        for (unsigned threads : {2u, 3u, 4u}) {
            fill_threads = threads;
            const span_set several = s;
            ASSERT_EQ(several.lines(), one.lines()) << "trial " << trial << ", " << threads << " threads";
        }
    }
}

// Where the process has no room for another thread's stack, a large set's
// lines are merged on the threads it has: those merged on one, no fault. In
// a child whose address space ends a little past what the merge needs.
TEST(span_set, lines_merged_where_no_thread_can_start_are_those_merged_on_one)
{
    if (testing_support::address_space_taken)
        GTEST_SKIP() << "a sanitizer's own mappings take the address space";
    threads_restored threads_back;
    std::mt19937 random(25);
    const span_set s = large_set(random, span_set::merged_apart_from + 1000);
    fill_threads = 1;
    const span_set one = s;
    ASSERT_FALSE(one.lines().empty());
    fill_threads = 4;
    span_set several = s;
    const pid_t child = ::fork();
    if (child == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // The merged lines' room and a megabyte: no thread stack of the usual
        // size fits.
        const rlim_t room = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE)) +
                            (span_set::merged_apart_from + 2000) * sizeof(span_set::run) + (1 << 20);
        const rlimit memory{room, room};
        ::setrlimit(RLIMIT_AS, &memory);
        try {
            ::_exit(several.lines() == one.lines() ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: other lines, 2: a fault";
}

}  // namespace
