// The Gerber plot file reader: a format statement, D-code lines and
// coordinate lines starting with X or Y, into the flash and draw lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "apertures/text_reader.h"

namespace gerber {

// Reads the whole file in one pass, appending each flash and draw as its line
// is read; returns the number of lines read. On several processors the file
// is read in chunks (read_gerber_in_chunks), with the same outcome; threads
// start once it proves longer than one chunk.
std::int32_t read_gerber_file(apertures::text_reader& file);

// The threads that read a plot file, the caller's among them; 0: one for each
// processor the process may use, up to five. One reads it line by line.
extern unsigned reader_threads;

// How the lines are taken from the reader: whole, through a pointer, when
// they lie in its buffer (what read_gerber_file does), or byte by byte, kept
// as the reference the other is checked against.
enum class reader_path { whole_lines, bytes };
std::int32_t read_gerber_file(apertures::text_reader& file, reader_path path);

// The file cut at line ends into chunks of at most `chunk_bytes`, whose lines
// `threads - 1` threads turn into numbers while the caller's thread applies
// them in order: the same transcript, lists, allocations, counts and extents
// as reader_path::whole_lines gives.
std::int32_t read_gerber_in_chunks(apertures::text_reader& file, unsigned threads, std::size_t chunk_bytes);

}  // namespace gerber
