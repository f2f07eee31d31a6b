// Whether a span set holds a dot, for the importer's tests.
#pragma once

#include "importer/span_set.h"

namespace test_dots {

inline bool has(const importer::span_set& s, int x, int y)
{
    auto line = s.lines().find(y);
    if (line == s.lines().end())
        return false;
    for (const auto& [first, last] : line->second)
        if (first <= x && x <= last)
            return true;
    return false;
}

}  // namespace test_dots
