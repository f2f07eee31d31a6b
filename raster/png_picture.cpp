// The whole raster as a 1-bit greyscale PNG at 1000 dots per inch, black
// where a dot is marked, streamed a row at a time.
#include <csetjmp>
#include <png.h>
#include <vector>

#include "platform/services.h"
#include "raster/band.h"
#include "raster/line_bytes.h"
#include "raster/picture.h"

namespace raster {

namespace {

constexpr std::size_t block_bytes = 1 << 20;
constexpr png_uint_32 dots_per_metre = 39370;  // 1000 per inch

class png_picture final : public band_sink {
public:
    png_picture(std::unique_ptr<platform::output_file> file, std::string path, const band_frame& frame)
        : file_(std::move(file)), path_(std::move(path)), frame_(frame)
    {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, nullptr);
        info_ = png_ ? png_create_info_struct(png_) : nullptr;
    }
    ~png_picture() override { png_destroy_write_struct(&png_, &info_); }
    png_picture(const png_picture&) = delete;
    png_picture& operator=(const png_picture&) = delete;

    platform::file_error start()
    {
        if (!info_)
            return library_error();
        row_.assign((static_cast<std::size_t>(frame_.line_length) + 7) / 8, 0);
        if (setjmp(png_jmpbuf(png_)))
            return library_error();
        png_set_write_fn(png_, this, on_write, on_flush);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(frame_.line_length),
                     static_cast<png_uint_32>(frame_.bands) * static_cast<png_uint_32>(frame_.mils_per_band), 1,
                     PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png_, info_, dots_per_metre, dots_per_metre, PNG_RESOLUTION_METER);
        // A picture to look at: speed over the last percent of size.
        png_set_compression_level(png_, 1);
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_write_info(png_, info_);
        return write_error_;
    }

    platform::file_error write_band(const finished_band& band) override
    {
        if (setjmp(png_jmpbuf(png_)))
            return library_error();
        for (int i = frame_.mils_per_band - 1; i >= 0 && !write_error_; --i) {
            // A grey value of 0 is black: a marked dot is a 0 bit.
            pack_line(band, i, frame_.line_length, false, row_.data());
            png_write_row(png_, row_.data());
        }
        return write_error_;
    }

    platform::file_error finish(platform::output_set& outputs) override
    {
        if (setjmp(png_jmpbuf(png_)))
            return library_error();
        png_write_end(png_, info_);
        if (!write_error_)
            flush_buffer();
        if (write_error_)
            return write_error_;
        outputs.join(std::move(file_));
        return {};
    }

private:
    void flush_buffer()
    {
        if (!buffer_.empty() && !write_error_)
            write_error_ = file_->write(buffer_);
        buffer_.clear();
    }

    platform::file_error library_error() const
    {
        return platform::file_error{5000, path_, "the PNG library could not encode the picture"};
    }

    static void on_write(png_structp png, png_bytep data, png_size_t length)
    {
        auto* self = static_cast<png_picture*>(png_get_io_ptr(png));
        self->buffer_.append(reinterpret_cast<const char*>(data), length);
        if (self->buffer_.size() >= block_bytes)
            self->flush_buffer();
    }
    static void on_flush(png_structp) {}
    [[noreturn]] static void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

    std::unique_ptr<platform::output_file> file_;
    std::string path_;
    const band_frame frame_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<std::uint8_t> row_;
    std::string buffer_;
    platform::file_error write_error_;
};

}  // namespace

std::unique_ptr<band_sink> open_png(const std::string& path, const band_frame& frame, platform::file_error& error)
{
    return start_picture<png_picture>(path, frame, error);
}

}  // namespace raster
