// A board in the plot dialect: the aperture list and the plot file, with
// D-codes 10 to 99, and what it took to fit them there.
#pragma once

#include "importer/board.h"

namespace importer {

// The dots the plotter gives a flash or a draw of the board.
span_set dots_of(const board& b, const board::flash& f);
span_set dots_of(const board& b, const board::draw& d);

// Throws import_error (line 0) when the board holds more than the dialect
// can: a coordinate outside 16 bits.
conversion write_dialect(board b, dot_limit within = {});

}  // namespace importer
