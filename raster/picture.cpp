#include "raster/picture.h"

#include <algorithm>
#include <cstdlib>

#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "platform/services.h"
#include "raster/band.h"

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
        buffer_ = std::to_string(device::plot_line_length) + "    " + std::to_string(height) + "\r\n";
    }

    platform::file_error write_band(std::int16_t band) override
    {
        const int columns = std::max(0, std::min(device::plot_line_length - 4, picture_columns));
        for (int i = device::mils_per_band - 1; i >= 0; --i) {
            const std::uint8_t* dots = band_line(band, i);
            const std::size_t start = buffer_.size();
            buffer_.resize(start + static_cast<std::size_t>(columns) + 2);
            char* out = buffer_.data() + start;
            for (int c = 0; c < columns; ++c)
                out[c] = (dots[c] & 1) ? '*' : ' ';
            out[columns] = '\r';
            out[columns + 1] = '\n';
            if (buffer_.size() >= block_bytes)
                if (auto error = flush())
                    return error;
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
    platform::file_error flush()
    {
        platform::file_error error = file_->write(buffer_);
        buffer_.clear();
        return error;
    }

    std::unique_ptr<platform::output_file> file_;
    std::string buffer_;
};

}  // namespace

std::unique_ptr<band_sink> open_picture(platform::file_error& error)
{
    auto file = platform::files().create(picture_path, error);
    if (!file)
        return nullptr;
    return std::make_unique<picture_file>(std::move(file));
}

}  // namespace raster
