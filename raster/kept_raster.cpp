#include "raster/kept_raster.h"

#include <memory>

#include "platform/output_set.h"
#include "raster/band.h"
#include "raster/coverage.h"
#include "raster/picture.h"

namespace raster {

platform::dot_bitmap* kept_target = nullptr;

namespace {

// Copies every band's words into the rows it covers, marked dots set.
class kept_sink final : public band_sink {
public:
    kept_sink(platform::dot_bitmap& raster) : raster_(raster) {}

    platform::file_error write_band(const finished_band& band) override
    {
        // A negative plot's set bits are its clear dots; inverted, they are kept as marked ones.
        const std::uint64_t flip = band.set_is_clear ? ~std::uint64_t{0} : 0;
        const int words = static_cast<int>(raster_.words_per_row);
        const int past = raster_.width & 63;
        // Inverting also sets the bits past the width, so the last word is masked: width 70 leaves
        // 6 dots there, mask 0x3F. A multiple of 64 takes the full mask, as a shift by 64 is
        // undefined.
        const std::uint64_t last_mask = past ? ~std::uint64_t{0} >> (64 - past) : ~std::uint64_t{0};
        for (int i = 0; i < raster_.band_lines; ++i) {
            std::uint64_t* row = raster_.row(bands_seen_ * raster_.band_lines + raster_.band_lines - 1 - i);
            for (int w = 0; w < words; ++w)
                row[w] = band.dots->word(i, w) ^ flip;
            if (words)
                row[words - 1] &= last_mask;
        }
        ++bands_seen_;
        return {};
    }

    platform::file_error finish(platform::output_set&) override { return {}; }

private:
    platform::dot_bitmap& raster_;
    int bands_seen_ = 0;
};

}  // namespace

std::unique_ptr<band_sink> open_kept(platform::dot_bitmap& raster, const band_frame& frame)
{
    raster = {};  // the last plot's bits given back before this plot's are had
    raster = platform::dot_bitmap(frame.line_length, frame.bands * frame.mils_per_band, frame.mils_per_band);
    raster.x0 = frame.x_offset;
    raster.y_top = frame.y_offset + frame.mils_per_band - 1;
    return std::make_unique<kept_sink>(raster);
}

platform::file_error save_raster(const platform::dot_bitmap& raster, const std::string& path,
                                 platform::raster_format format)
{
    const int lines = raster.band_lines;
    const band_frame frame{static_cast<std::int16_t>(raster.width),
                           static_cast<std::int16_t>(raster.x0),
                           static_cast<std::int16_t>(raster.y_top - (lines - 1)),
                           static_cast<std::int16_t>(lines),
                           raster.height / lines,
                           raster.height};
    platform::file_error error;
    auto sink = format == platform::raster_format::tiff ? open_tiff(path, frame, error) : open_png(path, frame, error);
    if (!sink)
        return error;
    coverage dots;
    for (std::int32_t k = 0; k < frame.bands; ++k) {
        dots.reset(lines, raster.width);
        for (int i = 0; i < lines; ++i) {
            const std::uint64_t* row = raster.row(k * lines + lines - 1 - i);
            for (int w = 0; w < static_cast<int>(raster.words_per_row); ++w)
                dots.set_word(i, w, row[w]);
        }
        if (auto failed = sink->write_band({&dots, false, {}}))
            return failed;
    }
    platform::output_set outputs;
    if (auto failed = sink->finish(outputs))
        return failed;
    return outputs.commit();
}

}  // namespace raster
