// Where a plot's bands go: the text picture "picture.dat" and, when asked
// for, a PNG of the whole raster.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dot_bitmap.h"
#include "platform/files.h"
#include "platform/output_set.h"
#include "platform/services.h"
#include "raster/band.h"

namespace raster {

class preview_grid;

constexpr const char* picture_path = "picture.dat";
// The widest picture line, in dots.
constexpr int picture_columns = 15000;
constexpr std::uint8_t marked_dot = '*';
constexpr std::uint8_t clear_dot = ' ';

// The dots of a band line that a picture line shows.
std::size_t picture_width(const band_frame& frame);
// The bytes of a band's lines in picture.dat.
std::size_t picture_bytes(const band_frame& frame);
// The band's lines as picture.dat holds them, highest first: the first
// picture_width() dots of each through `text`, then CR LF.
void picture_text(const coverage& dots, const coverage::text_table& text, const band_frame& frame, std::string& out);
// Band lines first to last of that text, in their places in `out`.
void picture_lines(const coverage& dots, const coverage::text_table& text, const band_frame& frame, int first,
                   int last, char* out);

// Receives the bands of one plot in plot order, on a thread of its own;
// nothing reaches the disk until the set its file joins in finish() is
// committed. Each sink keeps the frame it was opened with and reads no
// global.
class band_sink {
public:
    virtual ~band_sink() = default;
    // Lines mils_per_band - 1 down to 0 of the band.
    [[nodiscard]] virtual platform::file_error write_band(const finished_band& band) = 0;
    // The last bytes written; the file, whole, joins `outputs`.
    [[nodiscard]] virtual platform::file_error finish(platform::output_set& outputs) = 0;
};

// A sink of type `Picture` (made from the new file, its path and the frame)
// on a new file at `path`, started; null with `error` set when the file
// cannot be created or the picture not started.
template <class Picture>
std::unique_ptr<band_sink> start_picture(const std::string& path, const band_frame& frame, platform::file_error& error)
{
    auto file = platform::files().create(path, error);
    if (!file)
        return nullptr;
    auto picture = std::make_unique<Picture>(std::move(file), path, frame);
    error = picture->start();
    if (error)
        return nullptr;
    return picture;
}

// Null with `error` set when the file cannot be created.
std::unique_ptr<band_sink> open_picture(const band_frame& frame, platform::file_error& error);
std::unique_ptr<band_sink> open_png(const std::string& path, const band_frame& frame, platform::file_error& error);
std::unique_ptr<band_sink> open_tiff(const std::string& path, const band_frame& frame, platform::file_error& error);
// Counts the marked dots of each cell of `grid` (reset for this raster)
// from the bands.
std::unique_ptr<band_sink> open_preview(preview_grid& grid, const band_frame& frame);
// Keeps the bands in `raster`, made anew for this frame.
std::unique_ptr<band_sink> open_kept(platform::dot_bitmap& raster, const band_frame& frame);

}  // namespace raster
