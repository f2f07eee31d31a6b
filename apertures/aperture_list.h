// The aperture list reader: one aperture a line, "D10 C 50 50 0 F".
#pragma once

#include <cstdint>

#include "apertures/text_reader.h"

namespace apertures {

// Reads the whole list into the aperture table, reporting every fault on the
// console; returns the number of lines read.
std::int32_t read_aperture_list(text_reader& file);

}  // namespace apertures
