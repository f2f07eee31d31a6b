/*
 * Lays out a band's dots as lines of text and provides two sinks: one writes that text to a file
 * behind a size header, the other counts marked dots into the preview grid. The text is made
 * before the band reaches the file sink, which writes it as it stands, so the layout and the size
 * announced for the file both rest on picture_bytes. Bands carry no row number to the preview
 * sink, which counts them and so needs them in plot order.
 */
#include "raster/picture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"
#include "raster/band.h"
#include "raster/preview.h"

namespace raster {

std::size_t picture_width(const band_frame& frame)
{
    // A line length of 2000 gives 1996 dots, 20000 gives 15000, and 4 or less gives none.
    return static_cast<std::size_t>(std::max(0, std::min(frame.line_length - 4, picture_columns)));
}

std::size_t picture_bytes(const band_frame& frame)
{
    // The two bytes are the CR LF. They keep the result above zero even at width 0, which matters
    // to callers that divide by it, as long as the band has lines.
    return static_cast<std::size_t>(frame.mils_per_band) * (picture_width(frame) + 2);
}

void picture_lines(const coverage& dots, const coverage::text_table& text, const band_frame& frame, int first,
                   int last, char* out)
{
    const std::size_t width = picture_width(frame), line_bytes = width + 2;
    for (int i = first; i <= last; ++i) {
        // Each line's place depends on its own number alone, so a part of the band can be written
        // without the rest; `out` must still have room for the whole band.
        auto* at = reinterpret_cast<std::uint8_t*>(out) + static_cast<std::size_t>(frame.mils_per_band - 1 - i) * line_bytes;
        dots.write_text(i, width, at, text);
        at[width] = '\r';
        at[width + 1] = '\n';
    }
}

void picture_text(const coverage& dots, const coverage::text_table& text, const band_frame& frame, std::string& out)
{
    out.resize(picture_bytes(frame));
    picture_lines(dots, text, frame, 0, frame.mils_per_band - 1, out.data());
}

namespace {

class picture_file final : public band_sink {
public:
    picture_file(std::unique_ptr<platform::output_file> file, const band_frame& frame) : file_(std::move(file))
    {
        header_ = std::to_string(frame.line_length) + "    " + std::to_string(frame.height) + "\r\n";
        file_->expect(header_.size() + static_cast<std::uint64_t>(frame.bands) * picture_bytes(frame));
    }

    platform::file_error write_band(const finished_band& band) override
    {
        if (auto error = write_header())
            return error;
        return file_->write(band.picture);
    }

    platform::file_error finish(platform::output_set& outputs) override
    {
        if (auto error = write_header())
            return error;
        outputs.join(std::move(file_));
        return {};
    }

private:
    // Before the first band, or alone in a picture of no bands.
    platform::file_error write_header()
    {
        if (header_written_)
            return {};
        // Set before the write, so a header that failed is not tried again.
        header_written_ = true;
        return file_->write(header_);
    }

    std::unique_ptr<platform::output_file> file_;
    std::string header_;
    bool header_written_ = false;
};

// Counts the marked dots of every preview cell, band after band.
class preview_sink final : public band_sink {
public:
    // The scale and column count are read once, here, so the grid must be reset for this frame
    // beforehand.
    preview_sink(preview_grid& grid, const band_frame& frame)
        : grid_(grid), frame_(frame), scale_(grid.scale()), marked_(static_cast<std::size_t>(grid.columns()))
    {
    }

    platform::file_error write_band(const finished_band& band) override
    {
        const int lines = frame_.mils_per_band;
        for (int i = lines - 1; i >= 0; --i) {
            for (std::size_t c = 0; c < marked_.size(); ++c) {
                // The last cell may be narrower: at 1000 dots and scale 300 it covers 900 to 999.
                // In a negative plot 30 set bits there count as 100 - 30 = 70 marked dots.
                const int first = static_cast<int>(c) * scale_, end = std::min(first + scale_, int{frame_.line_length});
                const int set = band.dots->count(i, first, end);
                // A negative plot's features are its clear dots.
                marked_[c] = static_cast<std::uint32_t>(band.set_is_clear ? end - first - set : set);
            }
            grid_.add_row(bands_seen_ * lines + lines - 1 - i, marked_);
        }
        ++bands_seen_;
        return {};
    }

    platform::file_error finish(platform::output_set&) override { return {}; }

private:
    preview_grid& grid_;
    const band_frame frame_;
    const int scale_;
    std::vector<std::uint32_t> marked_;
    int bands_seen_ = 0;
};

}  // namespace

std::unique_ptr<band_sink> open_preview(preview_grid& grid, const band_frame& frame)
{
    return std::make_unique<preview_sink>(grid, frame);
}

std::unique_ptr<band_sink> open_picture(const band_frame& frame, platform::file_error& error)
{
    auto file = platform::files().create(picture_path, error);
    if (!file)
        return nullptr;
    return std::make_unique<picture_file>(std::move(file), frame);
}

}  // namespace raster
