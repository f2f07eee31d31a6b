#include "importer/dialect_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace importer {

namespace {

constexpr int first_code = 10, last_code = 99;
constexpr long bitmap_limit = 65520;

long rows_of(const dialect_aperture& a) { return a.size2; }

// Fits every aperture's bitmap within the limit by shrinking it, both sizes alike.
void shrink_large(board& b)
{
    for (dialect_aperture& a : b.apertures) {
        const long bytes = static_cast<long>(a.size1) * rows_of(a);
        if (bytes <= bitmap_limit)
            continue;
        const double k = std::sqrt(static_cast<double>(bitmap_limit) / static_cast<double>(bytes));
        a.size1 = std::max(1, static_cast<int>(a.size1 * k));
        a.size2 = std::max(1, static_cast<int>(a.size2 * k));
        while (static_cast<long>(a.size1) * a.size2 > bitmap_limit)
            --a.size1, --a.size2;
        ++b.notes[note::aperture_shrunk];
    }
}

// Merges the least used apertures into the nearest of the same shape until
// `room` remain; the index each old aperture now goes by.
std::vector<int> merge_to_fit(board& b, std::size_t room)
{
    std::vector<long> uses(b.apertures.size(), 0);
    for (const auto& f : b.flashes)
        ++uses[static_cast<std::size_t>(f.aperture)];
    for (const auto& d : b.draws)
        ++uses[static_cast<std::size_t>(d.aperture)];
    std::vector<int> target(b.apertures.size());
    std::iota(target.begin(), target.end(), 0);
    std::vector<bool> alive(b.apertures.size(), true);
    for (std::size_t i = 0; i < b.apertures.size(); ++i)
        if (uses[i] == 0)
            alive[i] = false;  // defined and never used: left out
    auto count_alive = [&] { return static_cast<std::size_t>(std::count(alive.begin(), alive.end(), true)); };
    while (count_alive() > room) {
        std::size_t victim = SIZE_MAX;
        for (std::size_t i = 0; i < alive.size(); ++i)
            if (alive[i] && (victim == SIZE_MAX || uses[i] < uses[victim]))
                victim = i;
        // The nearest survivor of the same shape, or of any shape when it is
        // the last of its own.
        auto nearest = [&](bool same_shape) {
            std::size_t into = SIZE_MAX;
            double best = 1e300;
            const dialect_aperture& v = b.apertures[victim];
            for (std::size_t i = 0; i < alive.size(); ++i) {
                const dialect_aperture& c = b.apertures[i];
                if (i == victim || !alive[i] || (same_shape && c.shape != v.shape))
                    continue;
                const double distance = std::hypot(c.size1 - v.size1, c.size2 - v.size2) + std::abs(c.size3 - v.size3);
                if (distance < best) {
                    best = distance;
                    into = i;
                }
            }
            return into;
        };
        std::size_t into = nearest(true);
        if (into == SIZE_MAX)
            into = nearest(false);
        alive[victim] = false;
        uses[into] += uses[victim];
        for (int& t : target)
            if (t == static_cast<int>(victim))
                t = static_cast<int>(into);
        ++b.notes[note::aperture_merged];
    }
    return target;
}

std::string number(int v) { return std::to_string(v); }

constexpr int reach = static_cast<int>(limits::reach);

// The reader checks every place and size as it reads; these are the last
// guard that nothing the plotter would read as another number is written.
void check(int v)
{
    if (v < -reach || v > reach)
        throw import_error(0, "the board reaches " + std::to_string(v) +
                                  " mils from the origin; the plot dialect holds at most 32767");
}

void check(const dialect_aperture& a)
{
    for (int size : {a.size1, a.size2})
        if (size < 1 || size > reach)
            throw import_error(0, "an aperture of " + std::to_string(size) + " mils; the plot dialect holds 1 to 32767");
    if (a.size3 < 0 || a.size3 > reach)
        throw import_error(0, "a hole of " + std::to_string(a.size3) + " mils; the plot dialect holds 0 to 32767");
}

}  // namespace

conversion write_dialect(board b)
{
    shrink_large(b);
    const bool fills = !b.fills.empty();
    const std::size_t room = static_cast<std::size_t>(last_code - first_code + 1) - (fills ? 1 : 0);
    if (b.apertures.size() > room)
        b.notes[note::apertures_over_room] = static_cast<long>(b.apertures.size() - room);
    const std::vector<int> target = merge_to_fit(b, room);

    // D-codes in order of first use among the survivors.
    std::map<int, int> code;
    std::vector<bool> flashed(b.apertures.size()), drawn(b.apertures.size());
    for (const auto& f : b.flashes)
        flashed[static_cast<std::size_t>(target[static_cast<std::size_t>(f.aperture)])] = true;
    for (const auto& d : b.draws)
        drawn[static_cast<std::size_t>(target[static_cast<std::size_t>(d.aperture)])] = true;
    conversion out;
    for (std::size_t i = 0; i < b.apertures.size(); ++i) {
        if (!flashed[i] && !drawn[i])
            continue;
        const int d = first_code + static_cast<int>(code.size());
        code[static_cast<int>(i)] = d;
        const dialect_aperture& a = b.apertures[i];
        check(a);
        out.apertures += "D" + number(d) + " " + a.shape + " " + number(a.size1) + " " + number(a.size2) + " " +
                         number(a.size3) + " " + (flashed[i] && drawn[i] ? "B" : flashed[i] ? "F" : "D") + "\r\n";
    }
    const int fill_code = first_code + static_cast<int>(code.size());
    if (fills)
        out.apertures += "D" + number(fill_code) + " C 1 1 0 D\r\n";

    std::string& p = out.plot;
    p = "%FSLAX23Y23*%\r\n";
    auto xy = [&](int x, int y, const char* op) {
        check(x);
        check(y);
        p += "X" + number(x) + "Y" + number(y) + op + "\r\n";
    };
    // In the dialect a flash does not move the start of the next draw: a draw
    // that does not start where the pen was left is preceded by a move.
    bool pen_known = false;
    int pen_x = 0, pen_y = 0;
    auto draw = [&](int x1, int y1, int x2, int y2) {
        if (!pen_known || pen_x != x1 || pen_y != y1)
            xy(x1, y1, "D02*");
        xy(x2, y2, "D01*");
        pen_known = true;
        pen_x = x2;
        pen_y = y2;
    };
    for (const auto& [index, d] : code) {
        p += "D" + number(d) + "*\r\n";
        for (const auto& f : b.flashes)
            if (target[static_cast<std::size_t>(f.aperture)] == index)
                xy(f.x, f.y, "D03*");
        for (const auto& dr : b.draws)
            if (target[static_cast<std::size_t>(dr.aperture)] == index)
                draw(dr.x1, dr.y1, dr.x2, dr.y2);
    }
    long fill_draws = 0;
    if (fills) {
        p += "D" + number(fill_code) + "*\r\n";
        for (const auto& [y, runs] : b.fills.lines())
            for (const auto& [first, last] : runs) {
                draw(first, y, last, y);
                ++fill_draws;
            }
    }
    p += "M02*\r\n";
    out.counts.apertures = static_cast<long>(code.size()) + (fills ? 1 : 0);
    out.counts.flashes = static_cast<long>(b.flashes.size());
    out.counts.draws = static_cast<long>(b.draws.size());
    out.counts.fill_draws = fill_draws;
    out.counts.notes = b.notes;
    return out;
}

}  // namespace importer
