#include "raster/picture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "platform/services.h"
#include "raster/band.h"
#include "raster/preview.h"

namespace raster {

std::size_t picture_width()
{
    return static_cast<std::size_t>(std::max(0, std::min(device::plot_line_length - 4, picture_columns)));
}

std::size_t picture_bytes() { return static_cast<std::size_t>(device::mils_per_band) * (picture_width() + 2); }

void picture_lines(const coverage& dots, const coverage::text_table& text, int first, int last, char* out)
{
    const std::size_t width = picture_width(), line_bytes = width + 2;
    for (int i = first; i <= last; ++i) {
        auto* at = reinterpret_cast<std::uint8_t*>(out) + static_cast<std::size_t>(device::mils_per_band - 1 - i) * line_bytes;
        dots.write_text(i, width, at, text);
        at[width] = '\r';
        at[width + 1] = '\n';
    }
}

void picture_text(const coverage& dots, const coverage::text_table& text, std::string& out)
{
    out.resize(picture_bytes());
    picture_lines(dots, text, 0, device::mils_per_band - 1, out.data());
}

namespace {

class picture_file final : public band_sink {
public:
    picture_file(std::unique_ptr<platform::output_file> file, std::int32_t bands) : file_(std::move(file))
    {
        const gerber::extents& e = gerber::plot_extents;
        std::int32_t height = std::abs(e.y_max - e.y_min) + 2 * device::plot_margin;
        header_ = std::to_string(device::plot_line_length) + "    " + std::to_string(height) + "\r\n";
        file_->expect(header_.size() + static_cast<std::uint64_t>(bands) * picture_bytes());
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
        header_written_ = true;
        return file_->write(header_);
    }

    std::unique_ptr<platform::output_file> file_;
    std::string header_;
    bool header_written_ = false;
};

// Marks the preview cell of every marked dot, band after band.
class preview_sink final : public band_sink {
public:
    explicit preview_sink(preview_grid& grid) : grid_(grid) {}

    platform::file_error write_band(const finished_band& band) override
    {
        const int base = device::y_offset - bands_seen_++ * device::mils_per_band;
        for (int i = 0; i < device::mils_per_band; ++i) {
            const int y = base + i;
            const int row = (grid_.y_top - y) / grid_.scale;
            if (y > grid_.y_top || row >= grid_.height)
                continue;
            std::uint8_t* cells = grid_.cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(grid_.width);
            for (int c = 0; c < grid_.width; ++c) {
                if (cells[c])
                    continue;
                const int first = c * grid_.scale, end = std::min((c + 1) * grid_.scale, int{device::plot_line_length});
                // A negative plot's features are its clear dots: a cell is
                // marked unless they cover it all.
                if (band.set_is_clear ? !band.dots->all(i, first, end) : band.dots->any(i, first, end))
                    cells[c] = 1;
            }
        }
        return {};
    }

    platform::file_error finish(platform::output_set&) override { return {}; }

private:
    preview_grid& grid_;
    int bands_seen_ = 0;
};

}  // namespace

std::unique_ptr<band_sink> open_preview(preview_grid& grid) { return std::make_unique<preview_sink>(grid); }

std::unique_ptr<band_sink> open_picture(std::int32_t bands, platform::file_error& error)
{
    auto file = platform::files().create(picture_path, error);
    if (!file)
        return nullptr;
    return std::make_unique<picture_file>(std::move(file), bands);
}

}  // namespace raster
