/*
 * Scans an aperture's byte-per-dot bitmap row by row into runs, takes the outermost columns from
 * them, then redraws the runs as 64-bit words for block stamping. The order matters, since the
 * words are laid out from the first column used.
 */
#include "raster/aperture_runs.h"

#include <algorithm>
#include <cstddef>

#include "raster/byte_runs.h"

namespace raster {

aperture_runs runs_of(const apertures::aperture_rec& aperture)
{
    aperture_runs r;
    r.rows = aperture.rows;
    r.centre_col = aperture.centre_col;
    r.centre_row = aperture.centre_row;
    r.row_start.reserve(static_cast<std::size_t>(aperture.rows) + 1);
    for (int row = 0; row < aperture.rows; ++row) {
        r.row_start.push_back(static_cast<std::uint32_t>(r.runs.size()));
        for_each_run(aperture.bitmap + static_cast<std::ptrdiff_t>(row) * aperture.size1, aperture.size1,
                     [&](int first, int last) {
                         r.runs.push_back({static_cast<std::int16_t>(first), static_cast<std::int16_t>(last)});
                     });
    }
    r.row_start.push_back(static_cast<std::uint32_t>(r.runs.size()));
    // Seeded from a real run: the default first of 0 would win every min and hide an empty left
    // margin.
    if (!r.runs.empty()) {
        r.first = r.runs.front().first;
        r.last = r.runs.front().last;
    }
    for (const aperture_runs::run& run : r.runs) {
        r.first = std::min(r.first, run.first);
        r.last = std::max(r.last, run.last);
    }
    const auto rows = static_cast<std::size_t>(r.rows);
    const int words = (r.last - r.first + 1 + 63) / 64;
    // Stored column by column, with a zero word column on either side, so a shifted copy can read
    // a neighbour at both edges. Columns 3 to 70 span 68 dots: two words, four columns stored.
    // With no runs the span is 0 and only the two zero columns remain.
    r.block.assign(static_cast<std::size_t>(words + 2) * rows, 0);
    for (std::size_t row = 0; row < rows; ++row)
        for (std::uint32_t i = r.row_start[row]; i < r.row_start[row + 1]; ++i)
            for (int c = r.runs[i].first - r.first; c <= r.runs[i].last - r.first; ++c)
                r.block[static_cast<std::size_t>(c / 64 + 1) * rows + row] |= std::uint64_t{1} << (c % 64);
    return r;
}

aperture_shapes shapes_of(const apertures::aperture_table_t& table)
{
    aperture_shapes shapes;
    for (const apertures::aperture_rec* a : table)
        if (a && a->bitmap)
            shapes[static_cast<std::size_t>(a->d_code)] = std::make_unique<const aperture_runs>(runs_of(*a));
    return shapes;
}

}  // namespace raster
