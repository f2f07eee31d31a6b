/*
 * Converts a text by handing what read_rs274x makes of it straight to write_dialect, and keeps the
 * summary's wording for each note.
 */
#include "importer/rs274x.h"

#include "importer/board.h"
#include "importer/dialect_writer.h"

namespace importer {

std::string_view describe(note n)
{
    // There is no default case, so a compiler can warn when a new note has no words; count and
    // values outside the enum end at the empty text.
    switch (n) {
    case note::arc_chords: return "arcs drawn as chords";
    case note::macro_made_round: return "macros made round apertures";
    case note::flash_filled: return "flashes no dialect aperture stamps, filled exactly";
    case note::draw_filled: return "draws no dialect aperture strokes within a dot, filled exactly";
    case note::draw_width_adjusted: return "draws given the aperture whose stroke comes nearest their width";
    case note::cut_by_clear: return "flashes and draws under clear objects, filled exactly";
    case note::surplus_filled: return "apertures past the dialect's 90, their features filled exactly";
    case note::primitive_left_out: return "macro primitives of unknown kind left out";
    case note::parameter_left_out: return "parameters of old revisions left out";
    case note::count: break;
    }
    return "";
}

conversion convert_rs274x(std::string_view text, dot_limit within, unsigned threads)
{
    // Both steps get the same dot limit.
    return write_dialect(read_rs274x(text, within, threads), within);
}

}  // namespace importer
