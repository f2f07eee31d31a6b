// A band line as the 1-bit pictures hold it: bytes of eight dots, the first
// dot in the high bit.
#pragma once

#include <cstdint>

#include "raster/band.h"

namespace raster {

// Line `line` of the band, `width` dots, into (width + 7) / 8 bytes at
// `out`: a marked dot is a 1 bit when `marked_is_one`, else a 0 bit, and
// the bits past the width are those of clear dots.
void pack_line(const finished_band& band, int line, int width, bool marked_is_one, std::uint8_t* out);

}  // namespace raster
