// The Gerber plot file reader: a format statement, D-code lines and
// coordinate lines starting with X or Y, into the flash and draw lists.
#pragma once

#include <cstdint>

#include "apertures/text_reader.h"

namespace gerber {

// Reads the whole file in one pass, appending each flash and draw as its line
// is read; returns the number of lines read.
std::int32_t read_gerber_file(apertures::text_reader& file);

// How the lines are taken from the reader: whole, through a pointer, when
// they lie in its buffer (what read_gerber_file does), or byte by byte, kept
// as the reference the other is checked against.
enum class reader_path { whole_lines, bytes };
std::int32_t read_gerber_file(apertures::text_reader& file, reader_path path);

}  // namespace gerber
