/*
 * Tells whether a box may meet one marked earlier, by setting and testing cells of three grids.
 * Each mark goes into the coarse grid and, by its size, into the fine or the large one; a question
 * picks its grids by the same size test. Overlapping boxes share a cell, so near neighbours may be
 * reported but no overlap is missed.
 */
#include "importer/feature_map.h"

#include <algorithm>

namespace importer {

namespace {

// Beyond any coordinate the dialect holds plus the widest aperture.
constexpr int reach = 70000;
// Boxes of at most this many fine cells are kept exactly.
constexpr long fine_cells = 1024;

int clamped(int v) { return std::clamp(v, -reach, reach); }

}  // namespace

int feature_map::grid::index(int v) const { return (clamped(v) + reach) / cell; }

long feature_map::grid::count(int x0, int x1, int y0, int y1) const
{
    return static_cast<long>(index(x1) - index(x0) + 1) * (index(y1) - index(y0) + 1);
}

void feature_map::grid::set(int x0, int x1, int y0, int y1)
{
    if (cells.empty()) {
        // One more for v = reach: with cells of 50, index 140000 / 50 = 2800 needs 2801 a row.
        across = 2 * reach / cell + 1;
        cells.assign(static_cast<std::size_t>(across) * static_cast<std::size_t>(across), false);
    }
    for (int cy = index(y0); cy <= index(y1); ++cy)
        for (int cx = index(x0); cx <= index(x1); ++cx)
            cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(across) + static_cast<std::size_t>(cx)] = true;
}

bool feature_map::grid::any(int x0, int x1, int y0, int y1) const
{
    if (cells.empty())
        return false;
    for (int cy = index(y0); cy <= index(y1); ++cy)
        for (int cx = index(x0); cx <= index(x1); ++cx)
            if (cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(across) + static_cast<std::size_t>(cx)])
                return true;
    return false;
}

void feature_map::mark(int x0, int x1, int y0, int y1)
{
    coarse_.set(x0, x1, y0, y1);
    if (fine_.count(x0, x1, y0, y1) <= fine_cells)
        fine_.set(x0, x1, y0, y1);
    else
        large_.set(x0, x1, y0, y1);
}

bool feature_map::marked(int x0, int x1, int y0, int y1) const
{
    // A large marked box is missing from fine_, so a small question must ask large_ too.
    if (fine_.count(x0, x1, y0, y1) <= fine_cells)
        return fine_.any(x0, x1, y0, y1) || large_.any(x0, x1, y0, y1);
    return coarse_.any(x0, x1, y0, y1);
}

}  // namespace importer
