// An affine map of the plane: how the image and load parameters move, turn,
// mirror and scale what the file describes.
#pragma once

#include <cmath>

#include "importer/span_set.h"

namespace importer {

struct transform {
    double xx = 1, xy = 0, yx = 0, yy = 1;  // the linear part, by rows
    double dx = 0, dy = 0;

    point at(point p) const { return {xx * p.x + xy * p.y + dx, yx * p.x + yy * p.y + dy}; }
    // This map after `first`.
    transform after(const transform& first) const
    {
        return {xx * first.xx + xy * first.yx, xx * first.xy + xy * first.yy, yx * first.xx + yy * first.yx,
                yx * first.xy + yy * first.yy, xx * first.dx + xy * first.dy + dx, yx * first.dx + yy * first.dy + dy};
    }
    transform linear() const { return {xx, xy, yx, yy, 0, 0}; }
    bool linear_identity() const { return xx == 1 && xy == 0 && yx == 0 && yy == 1; }
    // How lengths grow: exact for turns, mirrors and uniform scales.
    double scale() const { return std::sqrt(std::abs(xx * yy - xy * yx)); }
    // True when the linear part only turns by a multiple of 90 degrees,
    // mirrors and scales alike on both axes; `swapped` when it exchanges the axes.
    bool right_angled(bool& swapped) const
    {
        const double s = scale();
        auto near = [s](double v, double w) { return std::abs(v - w) <= 1e-9 * s; };
        if (near(xy, 0) && near(yx, 0) && near(std::abs(xx), s) && near(std::abs(yy), s)) {
            swapped = false;
            return true;
        }
        if (near(xx, 0) && near(yy, 0) && near(std::abs(xy), s) && near(std::abs(yx), s)) {
            swapped = true;
            return true;
        }
        return false;
    }

    static transform moved(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static transform scaled(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static transform turned(double degrees)
    {
        const double a = degrees * 3.14159265358979323846 / 180.0;
        double c = std::cos(a), s = std::sin(a);
        if (std::fmod(degrees, 90.0) == 0)  // exact for right angles, so that they stay recognisable
            c = std::round(c), s = std::round(s);
        return {c, -s, s, c, 0, 0};
    }
};

}  // namespace importer
