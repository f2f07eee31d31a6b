#include "raster/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "platform/services.h"
#include "raster/band.h"
#include "raster/preview.h"

namespace raster {

namespace {

class picture_file final : public band_sink {
public:
    explicit picture_file(std::unique_ptr<platform::output_file> file) : file_(std::move(file))
    {
        const gerber::extents& e = gerber::plot_extents;
        std::int32_t height = std::abs(e.y_max - e.y_min) + 2 * device::plot_margin;
        header_ = std::to_string(device::plot_line_length) + "    " + std::to_string(height) + "\r\n";
    }

    // A band's lines are already the picture's text: each goes out as it
    // stands, followed by CR LF, the whole band in one gathered write.
    platform::file_error write_band(band_text band) override
    {
        const auto columns = static_cast<std::size_t>(std::max(0, std::min(device::plot_line_length - 4, picture_columns)));
        pieces_.clear();
        if (!header_written_)
            pieces_.emplace_back(header_);
        for (int i = device::mils_per_band - 1; i >= 0; --i) {
            pieces_.emplace_back(reinterpret_cast<const char*>(band[static_cast<std::size_t>(i)]), columns);
            pieces_.emplace_back(line_end);
        }
        header_written_ = true;
        return file_->write_gathered(pieces_);
    }

    platform::file_error finish() override
    {
        if (!header_written_)
            if (auto error = file_->write(header_))
                return error;
        return file_->commit();
    }

private:
    static constexpr std::string_view line_end = "\r\n";
    std::unique_ptr<platform::output_file> file_;
    std::string header_;
    bool header_written_ = false;
    std::vector<std::string_view> pieces_;
};

// Whether any dot from first to last - 1 is marked, eight at a time.
bool any_marked(const std::uint8_t* dots, int first, int last)
{
    std::uint64_t seen = 0;
    int x = first;
    for (; x + 8 <= last; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, dots + x, 8);
        seen |= eight;
    }
    for (; x < last; ++x)
        seen |= dots[x];
    return (seen & (0x0101010101010101u * marked_bit)) != 0;
}

// Marks the preview cell of every marked dot, band after band.
class preview_sink final : public band_sink {
public:
    explicit preview_sink(preview_grid& grid) : grid_(grid) {}

    platform::file_error write_band(band_text band) override
    {
        const int base = device::y_offset - bands_seen_++ * device::mils_per_band;
        for (int i = 0; i < device::mils_per_band; ++i) {
            const int y = base + i;
            const int row = (grid_.y_top - y) / grid_.scale;
            if (y > grid_.y_top || row >= grid_.height)
                continue;
            const std::uint8_t* dots = band[static_cast<std::size_t>(i)];
            std::uint8_t* cells = grid_.cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(grid_.width);
            for (int c = 0; c < grid_.width; ++c)
                if (!cells[c] && any_marked(dots, c * grid_.scale, std::min((c + 1) * grid_.scale, int{device::plot_line_length})))
                    cells[c] = 1;
        }
        return {};
    }

    platform::file_error finish() override { return {}; }

private:
    preview_grid& grid_;
    int bands_seen_ = 0;
};

}  // namespace

std::unique_ptr<band_sink> open_preview(preview_grid& grid) { return std::make_unique<preview_sink>(grid); }

std::unique_ptr<band_sink> open_picture(platform::file_error& error)
{
    auto file = platform::files().create(picture_path, error);
    if (!file)
        return nullptr;
    return std::make_unique<picture_file>(std::move(file));
}

}  // namespace raster
