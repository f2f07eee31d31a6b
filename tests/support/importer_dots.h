// Whether a span set holds a dot, for the importer's tests.
#pragma once

#include "importer/span_set.h"

namespace test_dots {

inline bool has(const importer::span_set& s, int x, int y)
{
    for (const auto& [first, last] : s.runs_at(y))
        if (first <= x && x <= last)
            return true;
    return false;
}

}  // namespace test_dots
