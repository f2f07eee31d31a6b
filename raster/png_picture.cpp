// The whole raster as a 1-bit greyscale PNG at 1000 dots per inch, black
// where a dot is marked. Each band's rows are deflated on a thread of a
// small pool as a piece of its own, which ends on a byte boundary and needs
// nothing of the bands before it, so the pieces joined in band order are
// one zlib stream.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "platform/processors.h"
#include "platform/services.h"
#include "raster/band.h"
#include "raster/indexed_raster.h"
#include "raster/line_bytes.h"
#include "raster/picture.h"
#include "raster/task_pool.h"

namespace raster {

namespace {

constexpr std::size_t block_bytes = 1 << 20;
constexpr std::uint32_t dots_per_metre = 39370;  // 1000 per inch
constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};
// Deflate with a 32 KiB window, the fastest level.
constexpr std::string_view zlib_header{"\x78\x01", 2};
// Four deflate threads keep ahead of the plot; more only cost switches.
constexpr unsigned most_deflate_threads = 4;

void put_u32(std::uint32_t v, std::uint8_t* at)
{
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

unsigned deflate_threads()
{
    const unsigned wanted = raster_threads.value_or(platform::usable_processors());
    // One thread deflates on the sink's own thread.
    return wanted > 1 ? std::min(wanted, most_deflate_threads) : 0;
}

// One band's rows, each after its filter byte (none), and their deflated
// form: the sink thread's until given to the pool, then the pool thread's
// until its ticket says done.
struct piece {
    task_pool::ticket ticket;
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 0;
    bool failed = false;
};

// The rows as raw deflate blocks; the stream's end after the last band,
// else a flush to a byte boundary.
void deflate_piece(piece& p, bool last)
{
    p.adler = static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), p.rows.data(), static_cast<uInt>(p.rows.size())));
    z_stream z{};
    // Runs of one byte are what a 1-bit raster repeats; matches farther
    // back gain almost nothing and cost the most time.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        p.failed = true;
        return;
    }
    p.deflated.resize(deflateBound(&z, p.rows.size()) + 16);
    z.next_in = p.rows.data();
    z.avail_in = static_cast<uInt>(p.rows.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t used = 0;
    for (;;) {
        if (used == p.deflated.size())
            p.deflated.resize(2 * used);
        z.next_out = p.deflated.data() + used;
        z.avail_out = static_cast<uInt>(p.deflated.size() - used);
        const int result = deflate(&z, flush);
        used = p.deflated.size() - z.avail_out;
        if (result == Z_STREAM_ERROR) {
            p.failed = true;
            break;
        }
        // A flush is whole once it leaves room unused.
        if (last ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0)
            break;
    }
    p.deflated.resize(used);
    deflateEnd(&z);
}

class png_picture final : public band_sink {
public:
    png_picture(std::unique_ptr<platform::output_file> file, std::string path, const band_frame& frame)
        : file_(std::move(file)), path_(std::move(path)), frame_(frame), pieces_(deflate_threads() + 2),
          pool_(static_cast<unsigned>(pieces_.size() - 2))
    {
    }

    platform::file_error start()
    {
        // A PNG has at least one row of one dot.
        if (frame_.line_length <= 0 || frame_.bands <= 0 || frame_.mils_per_band <= 0)
            return library_error();
        row_bytes_ = (static_cast<std::size_t>(frame_.line_length) + 7) / 8;
        put(signature);
        std::array<std::uint8_t, 13> header{};
        put_u32(static_cast<std::uint32_t>(frame_.line_length), header.data());
        put_u32(static_cast<std::uint32_t>(frame_.bands) * static_cast<std::uint32_t>(frame_.mils_per_band),
                header.data() + 4);
        header[8] = 1;  // bit depth; grey, deflate, no filter, no interlace are all 0
        put_chunk("IHDR", bytes_of(header));
        std::array<std::uint8_t, 9> dots{};
        put_u32(dots_per_metre, dots.data());
        put_u32(dots_per_metre, dots.data() + 4);
        dots[8] = 1;  // the unit is the metre
        put_chunk("pHYs", bytes_of(dots));
        return write_error_;
    }

    platform::file_error write_band(const finished_band& band) override
    {
        piece& p = pieces_[static_cast<std::size_t>(bands_given_) % pieces_.size()];
        if (bands_given_ >= static_cast<std::int32_t>(pieces_.size()))
            take_oldest();
        if (write_error_)
            return write_error_;
        const std::size_t stride = row_bytes_ + 1;
        p.rows.resize(static_cast<std::size_t>(frame_.mils_per_band) * stride);
        for (int i = frame_.mils_per_band - 1, row = 0; i >= 0; --i, ++row) {
            std::uint8_t* at = p.rows.data() + static_cast<std::size_t>(row) * stride;
            at[0] = 0;
            // A grey value of 0 is black: a marked dot is a 0 bit.
            pack_line(band, i, frame_.line_length, false, at + 1);
        }
        const bool last = ++bands_given_ == frame_.bands;
        pool_.give(p.ticket, [&p, last] { deflate_piece(p, last); });
        return write_error_;
    }

    platform::file_error finish(platform::output_set& outputs) override
    {
        while (bands_taken_ < bands_given_ && !write_error_)
            take_oldest();
        if (!write_error_ && bands_taken_ != frame_.bands)
            write_error_ = library_error();
        if (!write_error_)
            put_chunk("IEND", {});
        flush_buffer();
        if (write_error_)
            return write_error_;
        outputs.join(std::move(file_));
        return {};
    }

private:
    static std::string_view bytes_of(const auto& bytes)
    {
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    // The oldest band given out, deflated, into IDAT: the stream's header
    // before the first, the check of all rows after the last.
    void take_oldest()
    {
        piece& p = pieces_[static_cast<std::size_t>(bands_taken_) % pieces_.size()];
        pool_.wait(p.ticket);
        if (p.failed) {
            write_error_ = library_error();
            return;
        }
        adler_ = static_cast<std::uint32_t>(adler32_combine(adler_, p.adler, static_cast<z_off_t>(p.rows.size())));
        const bool first = bands_taken_ == 0, last = ++bands_taken_ == frame_.bands;
        std::array<std::uint8_t, 4> check{};
        put_u32(adler_, check.data());
        const std::string_view head = first ? zlib_header : std::string_view{};
        const std::string_view tail = last ? bytes_of(check) : std::string_view{};
        put_chunk("IDAT", head, bytes_of(p.deflated), tail);
    }

    // A chunk of the parts given, one after the other, with its length and
    // check.
    void put_chunk(const char (&type)[5], std::string_view a, std::string_view b = {}, std::string_view c = {})
    {
        std::array<std::uint8_t, 8> start{};
        put_u32(static_cast<std::uint32_t>(a.size() + b.size() + c.size()), start.data());
        std::memcpy(start.data() + 4, type, 4);
        uLong crc = crc32(0, start.data() + 4, 4);
        for (std::string_view part : {a, b, c})
            if (!part.empty())  // a null buffer would start the check again
                crc = crc32(crc, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size()));
        put(bytes_of(start));
        put(a);
        put(b);
        put(c);
        std::array<std::uint8_t, 4> end{};
        put_u32(static_cast<std::uint32_t>(crc), end.data());
        put(bytes_of(end));
    }

    // Small parts are gathered into blocks; a large one goes out as it is.
    void put(std::string_view bytes)
    {
        if (buffer_.size() + bytes.size() < block_bytes) {
            buffer_.append(bytes);
            return;
        }
        flush_buffer();
        if (!write_error_)
            write_error_ = file_->write(bytes);
    }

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

    // Everything here is the sink thread's, but for the pieces given out.
    std::unique_ptr<platform::output_file> file_;
    std::string path_;
    const band_frame frame_;
    std::size_t row_bytes_ = 0;
    std::vector<piece> pieces_;  // band k in piece k % size, reused once band k - size is written
    std::int32_t bands_given_ = 0;
    std::int32_t bands_taken_ = 0;  // bands whose deflated rows are written
    std::uint32_t adler_ = 1;       // of the rows of the bands taken
    std::string buffer_;
    platform::file_error write_error_;
    task_pool pool_;  // after the pieces: its threads stop before the pieces go
};

}  // namespace

std::unique_ptr<band_sink> open_png(const std::string& path, const band_frame& frame, platform::file_error& error)
{
    return start_picture<png_picture>(path, frame, error);
}

}  // namespace raster
