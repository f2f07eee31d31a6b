// Where the ordinary flashes and draws of a board lie, coarsely, so that a
// clear object over them can be noted. Marking and asking cost in proportion
// to a bounded number of cells, whatever the size of the box.
#pragma once

#include <cstddef>
#include <vector>

namespace importer {

class feature_map {
public:
    // A box of dots (inclusive) within the dialect's reach and a feature's
    // width beyond it.
    void mark(int x0, int x1, int y0, int y1);
    // Some marked box may meet this one. Exact for small boxes on both sides;
    // where either is large, cells of the coarse grid stand for them.
    bool marked(int x0, int x1, int y0, int y1) const;

private:
    struct grid {
        int cell;    // dots a side
        int across;  // cells a row
        std::vector<bool> cells;
        void set(int x0, int x1, int y0, int y1);
        bool any(int x0, int x1, int y0, int y1) const;
        long count(int x0, int x1, int y0, int y1) const;
        int index(int v) const;
    };
    grid fine_{50, 0, {}};       // the small boxes
    grid coarse_{4096, 0, {}};   // every box
    grid large_{4096, 0, {}};    // the boxes too large for the fine grid
};

}  // namespace importer
