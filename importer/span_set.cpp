#include "importer/span_set.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace importer {

namespace {

// Union of two sorted run lists.
std::vector<span_set::run> merge(const std::vector<span_set::run>& a, const std::vector<span_set::run>& b)
{
    std::vector<span_set::run> all(a);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    std::vector<span_set::run> out;
    for (const auto& r : all) {
        if (!out.empty() && r.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

std::vector<span_set::run> minus(const std::vector<span_set::run>& a, const std::vector<span_set::run>& b)
{
    std::vector<span_set::run> out;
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
    return out;
}

}  // namespace

span_set span_set::fill(const std::vector<contour>& contours)
{
    span_set s;
    double y_lo = 1e300, y_hi = -1e300;
    for (const contour& c : contours)
        for (const point& p : c) {
            y_lo = std::min(y_lo, p.y);
            y_hi = std::max(y_hi, p.y);
        }
    if (y_lo > y_hi)
        return s;
    std::vector<double> crossings;
    for (int y = static_cast<int>(std::ceil(y_lo)); y <= static_cast<int>(std::floor(y_hi)); ++y) {
        crossings.clear();
        for (const contour& c : contours)
            for (std::size_t i = 0; i < c.size(); ++i) {
                const point& a = c[i];
                const point& b = c[(i + 1) % c.size()];
                // Half-open in Y, so a vertex on the line is counted once.
                if ((a.y <= y) != (b.y <= y))
                    crossings.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        std::sort(crossings.begin(), crossings.end());
        // Half-open in X too: a region 100 mils wide fills 100 dots.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const int first = static_cast<int>(std::ceil(crossings[i]));
            const int last = static_cast<int>(std::ceil(crossings[i + 1])) - 1;
            if (first <= last)
                s.add_run(y, first, last);
        }
    }
    return s;
}

span_set span_set::circle(point centre, double diameter)
{
    span_set s;
    const double r = diameter / 2;
    for (int y = static_cast<int>(std::ceil(centre.y - r)); y <= static_cast<int>(std::floor(centre.y + r)); ++y) {
        const double dy = y - centre.y;
        const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
        const int first = static_cast<int>(std::ceil(centre.x - half));
        const int last = static_cast<int>(std::floor(centre.x + half));
        if (first <= last)
            s.add_run(y, first, last);
    }
    return s;
}

void span_set::add_run(int y, int first, int last)
{
    auto& line = lines_[y];
    line = merge(line, {{first, last}});
}

void span_set::add(const span_set& other)
{
    for (const auto& [y, runs] : other.lines_) {
        auto& line = lines_[y];
        line = merge(line, runs);
    }
}

void span_set::subtract(const span_set& other)
{
    for (const auto& [y, runs] : other.lines_) {
        auto it = lines_.find(y);
        if (it == lines_.end())
            continue;
        it->second = minus(it->second, runs);
        if (it->second.empty())
            lines_.erase(it);
    }
}

span_set span_set::shifted(int dx, int dy) const
{
    span_set s;
    for (const auto& [y, runs] : lines_) {
        auto& line = s.lines_[y + dy];
        for (const run& r : runs)
            line.push_back({r.first + dx, r.second + dx});
    }
    return s;
}

bool span_set::bounds(int& x_min, int& x_max, int& y_min, int& y_max) const
{
    if (lines_.empty())
        return false;
    y_min = lines_.begin()->first;
    y_max = lines_.rbegin()->first;
    x_min = INT32_MAX;
    x_max = INT32_MIN;
    for (const auto& [y, runs] : lines_) {
        x_min = std::min(x_min, runs.front().first);
        x_max = std::max(x_max, runs.back().second);
    }
    return true;
}

}  // namespace importer
