// A board in the plot dialect: the aperture list and the plot file, with
// D-codes 10 to 99, and what it took to fit them there.
#pragma once

#include <map>
#include <string>

#include "importer/rs274x.h"

namespace importer {

struct dialect_files {
    std::string apertures;  // the .apl text, CR LF line ends
    std::string plot;       // the .top text
    std::map<std::string, long> counts;  // apertures, flashes, draws, fill draws
};

// Throws import_error (line 0) when the board holds more than the dialect
// can: a coordinate outside 16 bits.
dialect_files write_dialect(board b);

}  // namespace importer
