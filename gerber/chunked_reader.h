// The plot file read in chunks, whose lines threads turn into numbers while
// the caller's thread applies them in order.
#pragma once

#include <cstddef>

#include "apertures/text_reader.h"
#include "gerber/line_actions.h"

namespace gerber {

// Every line into `s` and the lists, as reading them one by one would: the
// same transcript, records, allocations and state. `threads` counts the
// caller's; chunks hold at most `chunk_bytes`, from 1 to just under 16 MiB.
void read_in_chunks(apertures::text_reader& file, reader_state& s, unsigned threads, std::size_t chunk_bytes);

}  // namespace gerber
