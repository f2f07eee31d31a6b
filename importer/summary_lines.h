// The importer's summary as lines of text, the same for every front end.
#pragma once

#include <string>
#include <vector>

#include "importer/rs274x.h"

namespace importer {

// First the counts of apertures, flashes, draws and fill draws on one line,
// then one line for each kind of thing approximated, merged or left out.
std::vector<std::string> summary_lines(const summary& s);

}  // namespace importer
