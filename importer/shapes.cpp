#include "importer/shapes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <numbers>

namespace importer {

namespace {

point turned(double x, double y, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return {x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)};
}

double value(const primitive& p, std::size_t i) { return i < p.values.size() ? p.values[i] : 0.0; }

// The rectangle a line of `width` sweeps from a to b, without its ends.
span_set swept(point a, point b, double width)
{
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (length == 0)
        return {};
    const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
    return span_set::polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
}

}  // namespace

contour rectangle(double cx, double cy, double w, double h, double degrees)
{
    contour c;
    for (auto [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        c.push_back(turned(cx + sx * w / 2, cy + sy * h / 2, degrees));
    return c;
}

span_set oval(double w, double h)
{
    const double d = std::min(w, h);
    span_set s = span_set::polygon(rectangle(0, 0, w > h ? w - d : w, w > h ? h : h - d, 0));
    const double off = (std::max(w, h) - d) / 2;
    s.add(span_set::circle(w > h ? point{-off, 0} : point{0, -off}, d));
    s.add(span_set::circle(w > h ? point{off, 0} : point{0, off}, d));
    return s;
}

contour regular_polygon(double cx, double cy, double diameter, int n, double degrees)
{
    contour c;
    for (int i = 0; i < std::max(n, 3); ++i) {
        const double a = degrees * std::numbers::pi / 180.0 + 2 * std::numbers::pi * i / std::max(n, 3);
        c.push_back({cx + diameter / 2 * std::cos(a), cy + diameter / 2 * std::sin(a)});
    }
    return c;
}

span_set stroke(point a, point b, double width)
{
    span_set s = span_set::circle(a, width);
    s.add(span_set::circle(b, width));
    s.add(swept(a, b, width));
    return s;
}

// The corners of an outline (its points less the closing one) or of a
// polygon primitive, from a value that primitive_fault has passed.
int corners(const primitive& p) { return static_cast<int>(value(p, 1)); }

std::string primitive_fault(const std::vector<primitive>& primitives, double k, double reach)
{
    for (const primitive& p : primitives) {
        for (double v : p.values)
            if (!std::isfinite(v))
                return "a macro primitive's value is not a finite number";
        const auto beyond = [&](std::initializer_list<std::size_t> at) {
            return std::any_of(at.begin(), at.end(), [&](std::size_t i) { return !(std::abs(value(p, i) * k) <= reach); });
        };
        const std::string code = "macro primitive " + std::to_string(p.code);
        const double n = value(p, 1);
        switch (p.code) {
        case 1: if (beyond({1, 2, 3})) return code + " reaches beyond the plot"; break;
        case 2:
        case 20: if (beyond({1, 2, 3, 4, 5})) return code + " reaches beyond the plot"; break;
        case 21:
        case 22: if (beyond({1, 2, 3, 4})) return code + " reaches beyond the plot"; break;
        case 4:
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
        case 7: if (beyond({0, 1, 2, 3, 4})) return code + " reaches beyond the plot"; break;
        default: if (beyond({0, 1, 2})) return code + " reaches beyond the plot"; break;
        }
    }
    return {};
}

span_set macro_shape(const std::vector<primitive>& primitives, double k, int& approximated, dot_budget& budget)
{
    span_set shape;
    for (const primitive& p : primitives) {
        span_set part;
        bool exposed = value(p, 0) != 0;
        switch (p.code) {
        case 1: {
            const point c = turned(value(p, 2), value(p, 3), value(p, 4));
            part = span_set::circle({c.x * k, c.y * k}, value(p, 1) * k);
            break;
        }
        case 2:
        case 20: {
            const point a = turned(value(p, 2), value(p, 3), value(p, 6));
            const point b = turned(value(p, 4), value(p, 5), value(p, 6));
            part = swept({a.x * k, a.y * k}, {b.x * k, b.y * k}, value(p, 1) * k);
            break;
        }
        case 21:
            part = span_set::polygon(rectangle(value(p, 3) * k, value(p, 4) * k, value(p, 1) * k, value(p, 2) * k, value(p, 5)));
            break;
        case 22:
            part = span_set::polygon(rectangle((value(p, 3) + value(p, 1) / 2) * k, (value(p, 4) + value(p, 2) / 2) * k,
                                               value(p, 1) * k, value(p, 2) * k, value(p, 5)));
            break;
        case 4: {
            const int n = corners(p);
            contour c;
            for (int i = 0; i <= n; ++i) {
                const point q = turned(value(p, 2 + 2 * static_cast<std::size_t>(i)),
                                       value(p, 3 + 2 * static_cast<std::size_t>(i)), value(p, 4 + 2 * static_cast<std::size_t>(n)));
                c.push_back({q.x * k, q.y * k});
            }
            part = span_set::fill({c}, &budget);  // an outline has as many corners as the file gives
            break;
        }
        case 5: {
            const point c = turned(value(p, 2), value(p, 3), value(p, 5));
            part = span_set::polygon(regular_polygon(c.x * k, c.y * k, value(p, 4) * k, corners(p), value(p, 5)));
            break;
        }
        case 7: {
            exposed = true;
            const point c = turned(value(p, 0), value(p, 1), value(p, 5));
            const double outer = value(p, 2) * k, inner = value(p, 3) * k, gap = value(p, 4) * k;
            part = span_set::circle({c.x * k, c.y * k}, outer);
            part.subtract(span_set::circle({c.x * k, c.y * k}, inner));
            part.subtract(span_set::polygon(rectangle(c.x * k, c.y * k, outer + 2, gap, value(p, 5))));
            part.subtract(span_set::polygon(rectangle(c.x * k, c.y * k, gap, outer + 2, value(p, 5))));
            break;
        }
        default:  // a moire, or a primitive this dialect has no use for: its outer circle
            ++approximated;
            exposed = true;
            part = span_set::circle({value(p, 0) * k, value(p, 1) * k}, value(p, 2) * k);
            break;
        }
        if (!budget.spend(static_cast<long>(part.lines().size())))
            return shape;
        if (exposed)
            shape.add(part);
        else
            shape.subtract(part);
    }
    return shape;
}

bool round_and_centred(const std::vector<primitive>& primitives, double k, double& diameter)
{
    diameter = 0;
    for (const primitive& p : primitives) {
        if (p.code != 1 || value(p, 0) == 0)
            return false;
        const point c = turned(value(p, 2), value(p, 3), value(p, 4));
        if (std::abs(c.x * k) > 0.01 || std::abs(c.y * k) > 0.01)
            return false;
        diameter = std::max(diameter, value(p, 1) * k);
    }
    return diameter > 0;
}

}  // namespace importer
