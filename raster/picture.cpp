#include "raster/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "platform/services.h"
#include "raster/band.h"
#include "raster/preview.h"

namespace raster {

namespace {

// Large blocks: one system call per megabyte, not per line.
constexpr std::size_t block_bytes = 1 << 20;

class picture_file final : public band_sink {
public:
    explicit picture_file(std::unique_ptr<platform::output_file> file) : file_(std::move(file))
    {
        const gerber::extents& e = gerber::plot_extents;
        std::int32_t height = std::abs(e.y_max - e.y_min) + 2 * device::plot_margin;
        std::string header = std::to_string(device::plot_line_length) + "    " + std::to_string(height) + "\r\n";
        buffer_.resize(block_bytes);
        used_ = header.copy(buffer_.data(), header.size());
    }

    platform::file_error write_band(std::int16_t band) override
    {
        const auto columns = static_cast<std::size_t>(std::max(0, std::min(device::plot_line_length - 4, picture_columns)));
        const std::size_t line_bytes = columns + 2;
        for (int i = device::mils_per_band - 1; i >= 0; --i) {
            if (buffer_.size() - used_ < line_bytes)  // a line is at most 15002 bytes
                if (auto error = flush())
                    return error;
            format_line(band_line(band, i), columns, buffer_.data() + used_);
            used_ += line_bytes;
        }
        return {};
    }

    platform::file_error finish() override
    {
        if (auto error = flush())
            return error;
        return file_->commit();
    }

private:
    // "*" where bit 0 is set, a blank where it is clear, then CR LF. Eight
    // dots at a time: each byte becomes 0x20 + 10 x its bit 0, with no carry
    // from one byte into the next.
    static void format_line(const std::uint8_t* dots, std::size_t columns, char* out)
    {
        constexpr std::uint64_t ones = 0x0101010101010101u, blanks = 0x2020202020202020u;
        std::size_t c = 0;
        for (; c + 8 <= columns; c += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, dots + c, 8);
            eight = blanks + (eight & ones) * ('*' - ' ');
            std::memcpy(out + c, &eight, 8);
        }
        for (; c < columns; ++c)
            out[c] = static_cast<char>(' ' + ('*' - ' ') * (dots[c] & 1));
        out[columns] = '\r';
        out[columns + 1] = '\n';
    }

    platform::file_error flush()
    {
        platform::file_error error = file_->write({buffer_.data(), used_});
        used_ = 0;
        return error;
    }

    std::unique_ptr<platform::output_file> file_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace

// Marks the preview cell of every marked dot, band after band.
// Whether bit 0 of any byte from first to last - 1 is set, eight at a time.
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
    return (seen & 0x0101010101010101u) != 0;
}

class preview_sink final : public band_sink {
public:
    explicit preview_sink(preview_grid& grid) : grid_(grid) {}

    platform::file_error write_band(std::int16_t band) override
    {
        const int base = device::y_offset - bands_seen_++ * device::mils_per_band;
        for (int i = 0; i < device::mils_per_band; ++i) {
            const int y = base + i;
            const int row = (grid_.y_top - y) / grid_.scale;
            if (y > grid_.y_top || row >= grid_.height)
                continue;
            const std::uint8_t* dots = band_line(band, i);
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

std::unique_ptr<band_sink> open_preview(preview_grid& grid) { return std::make_unique<preview_sink>(grid); }

std::unique_ptr<band_sink> open_picture(platform::file_error& error)
{
    auto file = platform::files().create(picture_path, error);
    if (!file)
        return nullptr;
    return std::make_unique<picture_file>(std::move(file));
}

}  // namespace raster
