// The runs of non-zero bytes in a row, as first and last index.
#pragma once

#include <cstdint>

namespace raster {

template <class Run>
void for_each_run(const std::uint8_t* row, int length, Run run)
{
    for (int c = 0; c < length;) {
        if (!row[c]) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < length && row[last + 1])
            ++last;
        run(c, last);
        c = last + 1;
    }
}

}  // namespace raster
