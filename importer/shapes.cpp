/*
 * Turns apertures, macro primitives and strokes into sets of dots. A part is built as a contour or
 * a disc in its own coordinates, turned about the origin, mapped by the transform and filled; the
 * parts of a macro are then added or subtracted in order. primitive_fault has to pass a macro's
 * primitives before dots takes them, since macro_dots converts their counts to integers unchecked.
 * Lines of dots are spent from a budget, and a shape may come back unfinished once it runs out, so
 * the caller must look at the budget.
 */
#include "importer/shapes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>

namespace importer {

namespace {

// Turns about the origin, not about the shape's own centre: (1, 0) by 90 degrees gives (0, 1).
point turned(point p, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
}

// A value the file left off the end reads as 0, so a missing rotation means no turn.
double value(const primitive& p, std::size_t i) { return i < p.values.size() ? p.values[i] : 0.0; }

// The corners of a w x h rectangle centred on (cx, cy).
contour rectangle(double cx, double cy, double w, double h)
{
    return {{cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}, {cx - w / 2, cy + h / 2}};
}

// The rectangle a line of `width` sweeps from a to b, without its ends.
contour swept(point a, point b, double width)
{
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    // Without a length there is no direction to set the sides off from, and the division below
    // would be by zero; the empty contour leaves such a line to its ends.
    if (length == 0)
        return {};
    // Half the width, square to the line: from (0, 0) to (10, 0) with width 4 it is (0, 2), so the
    // corners are (0, 2), (10, 2), (10, -2) and (0, -2).
    const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
    return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

// The corners lie on the circle of the diameter, the first at the angle given: diameter 10 with 4
// corners at 0 degrees gives (5, 0), (0, 5), (-5, 0) and (0, -5).
contour regular_polygon(point centre, double diameter, int n, double degrees)
{
    contour c;
    n = std::max(n, 3);
    for (int i = 0; i < n; ++i) {
        const double a = degrees * std::numbers::pi / 180.0 + 2 * std::numbers::pi * i / n;
        c.push_back({centre.x + diameter / 2 * std::cos(a), centre.y + diameter / 2 * std::sin(a)});
    }
    return c;
}

// A contour of the shape's own coordinates, turned by `degrees` about its
// origin, then placed.
span_set placed(contour c, double degrees, const transform& at, dot_budget* budget = nullptr)
{
    for (point& p : c)
        p = at.at(turned(p, degrees));
    return span_set::fill({c}, budget);
}

// The corners of an outline (its points less the closing one) or of a
// polygon primitive, from a value that primitive_fault has passed.
int corners(const primitive& p) { return static_cast<int>(value(p, 1)); }

// Whether circles stay circles: turns, mirrors and uniform scales.
bool keeps_circles(const transform& at)
{
    // The first half holds for a turn with a uniform scale, the second for the same with a mirror.
    // The comparison is exact, so a map off by a rounding error takes the polygon way in disc.
    return (at.xx == at.yy && at.xy == -at.yx) || (at.xx == -at.yy && at.xy == at.yx);
}

// A circle stays one under turns, mirrors and uniform scales; under any
// other map it is placed as a polygon whose chords stay within half a mil.
span_set disc(point centre, double diameter, const transform& at)
{
    if (keeps_circles(at))
        return span_set::circle(at.at(centre), diameter * at.scale());
    const double r = diameter / 2, reach = r * std::max(std::hypot(at.xx, at.yx), std::hypot(at.xy, at.yy));
    // A chord of an n-sided polygon strays r * (1 - cos(pi / n)) from its circle; solved for half
    // a mil, a reach of 50 needs 22.2 sides, made 23. A reach of 0.5 or less takes 8 directly, as
    // a small enough one would put the argument outside what acos accepts.
    const int n = reach > 0.5 ? std::max(8, static_cast<int>(std::ceil(std::numbers::pi / std::acos(1 - 0.5 / reach)))) : 8;
    contour c;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        c.push_back(at.at({centre.x + r * std::cos(a), centre.y + r * std::sin(a)}));
    }
    return span_set::polygon(c);
}

span_set ring(point centre, double outer, double inner, const transform& at)
{
    span_set s = disc(centre, outer, at);
    // An inner diameter of zero or less leaves a full disc, as for a moire's last ring when its
    // thickness exceeds its radius.
    if (inner > 0)
        s.subtract(disc(centre, inner, at));
    return s;
}

// A moire's rings. Where circles stay circles they are made line by line, in
// time proportional to their runs; elsewhere ring by ring, each ring's lines
// taken from the budget once for every ring its runs are merged among.
span_set moire_rings_dots(point centre, const std::vector<std::pair<double, double>>& rings, const transform& at,
                          dot_budget& budget)
{
    if (keeps_circles(at)) {
        std::vector<std::pair<double, double>> placed_rings;
        for (const auto& [outer, inner] : rings)
            placed_rings.push_back({outer * at.scale(), inner * at.scale()});
        return span_set::rings(at.at(centre), std::move(placed_rings), &budget);
    }
    span_set part;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        span_set one = ring(centre, rings[i].first, rings[i].second, at);
        // The third ring with 100 lines costs 300. When the budget refuses, the rings so far go
        // back, and macro_dots looks at what is left before using them.
        if (!budget.spend(static_cast<long>(one.lines().size() * (i + 1))))
            return part;
        part.add(std::move(one));
    }
    return part;
}

// Primitives apply in file order: one with exposure off erases only what came before it, and later
// ones may cover the place again.
span_set macro_dots(const std::vector<primitive>& primitives, const transform& at, int& left_out, dot_budget& budget)
{
    span_set shape;
    for (const primitive& p : primitives) {
        span_set part;
        bool exposed = value(p, 0) != 0;
        switch (p.code) {
        case 1:
            // Only the centre needs turning, as a disc looks the same at any angle.
            part = disc(turned({value(p, 2), value(p, 3)}, value(p, 4)), value(p, 1), at);
            break;
        case 2:
        case 20:
            part = placed(swept({value(p, 2), value(p, 3)}, {value(p, 4), value(p, 5)}, value(p, 1)), value(p, 6), at);
            break;
        case 21:
            part = placed(rectangle(value(p, 3), value(p, 4), value(p, 1), value(p, 2)), value(p, 5), at);
            break;
        case 22:
            // Code 22 gives a corner where code 21 gives the centre, so half the size is added: a
            // 4 x 6 rectangle at (10, 20) is centred on (12, 23).
            part = placed(rectangle(value(p, 3) + value(p, 1) / 2, value(p, 4) + value(p, 2) / 2, value(p, 1), value(p, 2)),
                          value(p, 5), at);
            break;
        case 4: {
            const std::size_t n = static_cast<std::size_t>(corners(p));
            contour c;
            // Runs to n inclusive because the closing point is listed too. With 3 corners the
            // points take values 2 to 9 and the rotation is value 10.
            for (std::size_t i = 0; i <= n; ++i)
                c.push_back({value(p, 2 + 2 * i), value(p, 3 + 2 * i)});
            part = placed(c, value(p, 4 + 2 * n), at, &budget);  // an outline has as many corners as the file gives
            break;
        }
        case 5:
            part = placed(regular_polygon({value(p, 2), value(p, 3)}, value(p, 4), corners(p), 0), value(p, 5), at);
            break;
        case 6: {  // moire: rings inward from the outer diameter, and a cross hair
            // Codes 6 and 7 have no exposure; their value 0 is the x of the centre, and a centre
            // at x = 0 would otherwise make them erase.
            exposed = true;
            const point c{value(p, 0), value(p, 1)};
            const double thickness = value(p, 3), gap = value(p, 4);
            std::vector<std::pair<double, double>> rings;
            double outer = value(p, 2);
            // Diameters 100, thickness 5 and gap 10 give rings of 100 to 90, 70 to 60 and 40 to
            // 30, each 30 less than the one before. It ends at the count or when the diameter is
            // used up, whichever is first.
            for (double i = 0; i < value(p, 5) && outer > 0 && thickness > 0; ++i) {
                rings.push_back({outer, outer - 2 * thickness});
                outer -= 2 * (thickness + gap);
            }
            part = moire_rings_dots(turned(c, value(p, 8)), rings, at, budget);
            if (budget.left < 0)
                return shape;
            // The same two sizes, swapped for the second bar, make the cross; it is drawn even
            // when there are no rings.
            part.add(placed(rectangle(c.x, c.y, value(p, 7), value(p, 6)), value(p, 8), at));
            part.add(placed(rectangle(c.x, c.y, value(p, 6), value(p, 7)), value(p, 8), at));
            break;
        }
        case 7: {  // thermal: a ring cut by two bars through its centre, all turned about the origin
            exposed = true;
            const point c{value(p, 0), value(p, 1)};
            // The bars are a tenth longer than the ring is wide, so that they cut right through
            // its edge: 110 for an outer diameter of 100.
            const double outer = value(p, 2), gap = value(p, 4), across = outer * 1.1;
            part = ring(turned(c, value(p, 5)), outer, value(p, 3), at);
            part.subtract(placed(rectangle(c.x, c.y, across, gap), value(p, 5), at));
            part.subtract(placed(rectangle(c.x, c.y, gap, across), value(p, 5), at));
            break;
        }
        default:
            ++left_out;
            // Goes on with the next primitive, past the spending and merging below.
            continue;
        }
        if (!budget.spend(static_cast<long>(part.lines().size())))
            return shape;
        if (exposed)
            shape.add(std::move(part));
        else
            shape.subtract(part);
    }
    return shape;
}

}  // namespace

span_set dots(const aperture_shape& a, const transform& at, int& left_out, dot_budget& budget)
{
    span_set s;
    switch (a.what) {
    case aperture_shape::kind::circle:
        s = disc({0, 0}, a.size1, at);
        break;
    case aperture_shape::kind::rectangle:
        s = placed(rectangle(0, 0, a.size1, a.size2), 0, at);
        break;
    case aperture_shape::kind::obround: {
        // A 100 x 40 obround is a 60 x 40 rectangle with discs of 40 at x = -30 and 30. With equal
        // sides the rectangle has no height and both discs fall on the centre, which gives a
        // circle.
        const double d = std::min(a.size1, a.size2), off = (std::max(a.size1, a.size2) - d) / 2;
        const bool wide = a.size1 > a.size2;
        s = placed(rectangle(0, 0, wide ? a.size1 - d : a.size1, wide ? a.size2 : a.size2 - d), 0, at);
        s.add(disc(wide ? point{-off, 0} : point{0, -off}, d, at));
        s.add(disc(wide ? point{off, 0} : point{0, off}, d, at));
        break;
    }
    case aperture_shape::kind::polygon:
        s = placed(regular_polygon({0, 0}, a.size1, a.corners, a.rotation), 0, at);
        break;
    case aperture_shape::kind::macro:
        // The scale to mils is applied before the placing, so the offset in `at` is not scaled
        // with the primitives.
        s = macro_dots(a.primitives, at.after(transform::scaled(a.to_mils, a.to_mils)), left_out, budget);
        break;
    }
    // The hole is taken out last, so it goes through whatever the shape put there.
    if (a.hole > 0)
        s.subtract(disc({0, 0}, a.hole, at));
    budget.spend(static_cast<long>(s.lines().size()));
    return s;
}

// The most rings a moire primitive may ask for: far beyond any real one.
constexpr int moire_rings = 1000;

// Gives the words for the first fault found, or an empty string when there is none. k turns the
// primitives' lengths into the unit of `reach`.
std::string primitive_fault(const std::vector<primitive>& primitives, double k, double reach)
{
    for (const primitive& p : primitives) {
        for (double v : p.values)
            if (!std::isfinite(v))
                return "a macro primitive's value is not a finite number";
        const auto beyond = [&](std::initializer_list<std::size_t> at) {
            // Written as "not within" so that a product that is not a number counts as beyond too.
            // A value left out reads as 0 and passes.
            return std::any_of(at.begin(), at.end(), [&](std::size_t i) { return !(std::abs(value(p, i) * k) <= reach); });
        };
        const std::string code = "macro primitive " + std::to_string(p.code);
        const double n = value(p, 1);
        switch (p.code) {
        // Rotations are in none of these lists, as an angle has no bearing on how far a length
        // reaches.
        case 1: if (beyond({1, 2, 3})) return code + " reaches beyond the plot"; break;
        case 2:
        case 20: if (beyond({1, 2, 3, 4, 5})) return code + " reaches beyond the plot"; break;
        case 21:
        case 22: if (beyond({1, 2, 3, 4})) return code + " reaches beyond the plot"; break;
        case 4:
            // Reckoned in double, so a huge count cannot overflow before it is refused. 4 corners
            // need 12 values: the exposure, the count and five points; the rotation may be
            // missing.
            if (n != std::floor(n) || n < 1 || 2 * n + 4 > static_cast<double>(p.values.size()))
                return "an outline of " + shown(n) + " points gives " +
                       std::to_string(p.values.size() < 4 ? 0 : (p.values.size() - 4) / 2) + " of them";
            for (std::size_t i = 2; i < 4 + 2 * static_cast<std::size_t>(n); ++i)
                if (beyond({i}))
                    return code + " reaches beyond the plot";
            break;
        case 5:
            if (n != std::floor(n) || n < 3 || n > 12)
                return "a polygon primitive of " + shown(n) + " corners; it has 3 to 12";
            if (beyond({2, 3, 4}))
                return code + " reaches beyond the plot";
            break;
        case 6: {
            // Rings, however thin, are made one by one.
            const double rings = value(p, 5);
            // The count need not be whole: 2.5 passes and makes three rings, as the loop in
            // macro_dots runs for 0, 1 and 2.
            if (!(rings >= 0 && rings <= moire_rings))
                return "a moire of " + shown(rings) + " rings; it has at most " + std::to_string(moire_rings);
            if (beyond({0, 1, 2, 3, 4, 6, 7}))
                return code + " reaches beyond the plot";
            break;
        }
        case 7: if (beyond({0, 1, 2, 3, 4})) return code + " reaches beyond the plot"; break;
        // Unknown codes are only left out later, by macro_dots, yet a large value among their
        // first three still refuses the macro.
        default: if (beyond({0, 1, 2})) return code + " reaches beyond the plot"; break;
        }
    }
    return {};
}

// The ends and width go along with the contour, since swept leaves the line's ends out.
span_set stroke(point a, point b, double width) { return span_set::stroke(swept(a, b, width), a, b, width); }

long add_stroke(span_set& into, point a, point b, double width, span_set::extent& e)
{
    long lines = 0;
    e = into.add_stroke(swept(a, b, width), a, b, width, lines);
    return lines;
}

// Holds when the macro is nothing but exposed circles about the origin; together they cover just
// what the largest does, so 30 and 50 give 50. The diameter counts only when the answer is true,
// as a refusal may leave it half worked out.
bool round_and_centred(const std::vector<primitive>& primitives, double& diameter)
{
    diameter = 0;
    for (const primitive& p : primitives) {
        if (p.code != 1 || value(p, 0) == 0)
            return false;
        const point c = turned({value(p, 2), value(p, 3)}, value(p, 4));
        // The slack, in the macro's own units, takes up what turning and rounding leave of a
        // centre meant as zero.
        if (std::abs(c.x) > 1e-5 || std::abs(c.y) > 1e-5)
            return false;
        diameter = std::max(diameter, value(p, 1));
    }
    // False for an empty list, and for circles without size.
    return diameter > 0;
}

}  // namespace importer
