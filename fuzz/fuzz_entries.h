// What the fuzzers run on one input, shared with the test that replays the
// inputs they once failed on. Each starts from the state after start-up and
// gives everything back before it returns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The bytes as an aperture list.
void aperture_list(const std::uint8_t* data, std::size_t size);
// The bytes as a Gerber file, after a fixed aperture list, read line by line
// and in chunks of a few bytes on several threads: both reads must tell and
// make the same.
void gerber_file(const std::uint8_t* data, std::size_t size);
// An aperture list and a Gerber file cut from the bytes at the first NUL,
// the band set-up, and a plot into memory by both raster paths when the plot
// has no more dots than the band memory holds; the two pictures must agree.
void whole_job(const std::uint8_t* data, std::size_t size);
// The bytes as RS-274X for the importer: it converts or refuses, nothing else.
void import_rs274x(const std::uint8_t* data, std::size_t size);
// The bytes imported, then the aperture list and plot file read back by the
// plotter's own readers in memory: no complaint, every size stored as
// written, and the features and apertures the importer's summary counts.
void round_trip(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
