#include "importer/rs274x.h"

#include "importer/board.h"
#include "importer/dialect_writer.h"

namespace importer {

std::string_view describe(note n)
{
    switch (n) {
    case note::arc_chords: return "arc drawn as chords";
    case note::polygon_made_round: return "polygon aperture made round";
    case note::macro_made_round: return "macro made round";
    case note::macro_filled: return "macro flash filled exactly";
    case note::macro_primitive_circle: return "macro primitive approximated by its circle";
    case note::hole_left_out: return "aperture hole left out";
    case note::image_parameter_left_out: return "image parameter left out";
    case note::clear_over_features: return "clear object over flashes or draws, not honoured there";
    case note::aperture_shrunk: return "aperture shrunk to the bitmap limit";
    case note::apertures_over_room: return "apertures over the 90 the dialect holds";
    case note::aperture_merged: return "aperture merged into the nearest size";
    case note::count: break;
    }
    return "";
}

conversion convert_rs274x(std::string_view text) { return write_dialect(read_rs274x(text)); }

}  // namespace importer
