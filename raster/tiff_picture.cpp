// The whole raster as a 1-bit TIFF at 1000 dots per inch for the imagers
// that take film artwork: CCITT Group 4, a marked dot black, a strip a band.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/services.h"
#include "raster/band.h"
#include "raster/line_bytes.h"
#include "raster/picture.h"

namespace raster {

namespace {

// Appended bytes collect in memory until at least this many, 1,048,576, are pending.
constexpr std::size_t block_bytes = 1 << 20;

// What the library writes, as an output file takes it: appended bytes in
// blocks, and the few bytes it goes back to (the header, once the directory
// at the end is placed) rewritten.
class tiff_stream {
public:
    // The file is only referred to, so its owner must keep it alive for as long as the stream is
    // written or flushed.
    explicit tiff_stream(platform::output_file& file) : file_(file) {}

    // Pending bytes count too, so the library sees one continuous file although its tail is still
    // in memory.
    std::uint64_t size() const { return flushed_ + pending_.size(); }
    std::uint64_t seek(std::uint64_t offset, int whence)
    {
        // A negative offset arrives as a large unsigned number and the addition wraps back:
        // position 100 with an offset of -4 gives 96. A position past the end is accepted here,
        // and write() fills the gap.
        pos_ = whence == SEEK_END ? size() + offset : whence == SEEK_CUR ? pos_ + offset : offset;
        return pos_;
    }
    tmsize_t write(const char* data, std::size_t n)
    {
        const std::size_t asked = n;
        // Overwrites what already exists, split where the flushed bytes end. With 100 bytes
        // flushed, 20 pending and 40 to write at position 90, the first 10 go to rewrite(), the
        // next 20 are copied into pending_, and the last 10 are appended below.
        while (n > 0 && pos_ < size() && !error) {
            std::size_t part;
            if (pos_ < flushed_) {
                part = static_cast<std::size_t>(std::min<std::uint64_t>(n, flushed_ - pos_));
                error = file_.rewrite(pos_, {data, part});
            } else {
                part = static_cast<std::size_t>(std::min<std::uint64_t>(n, size() - pos_));
                std::memcpy(pending_.data() + (pos_ - flushed_), data, part);
            }
            data += part;
            n -= part;
            pos_ += part;
        }
        if (n > 0 && !error) {
            pending_.append(static_cast<std::size_t>(pos_ - size()), '\0');  // past the end: a gap of zeros
            pending_.append(data, n);
            pos_ += n;
            if (pending_.size() >= block_bytes)
                flush();
        }
        // The first error stays set, so later writes also return -1 and hand nothing more to the
        // file.
        return error ? -1 : static_cast<tmsize_t>(asked);
    }
    void flush()
    {
        if (!error && !pending_.empty())
            error = file_.write(pending_);
        // flushed_ grows by exactly what pending_ loses, which keeps size() and the library's
        // offsets unchanged by a flush.
        flushed_ += pending_.size();
        pending_.clear();
    }

    platform::file_error error;

private:
    platform::output_file& file_;
    std::string pending_;       // the bytes from flushed_ on
    std::uint64_t flushed_ = 0;  // bytes handed to the file
    std::uint64_t pos_ = 0;
};

// Band sink that makes one strip of each band. start() must succeed first, since it opens the
// library's handle and sizes the strip buffer; write_band() then encodes band after band, and
// finish() closes the picture and passes the file on. The library reaches the file through the
// static callbacks, which get this object as their handle, so the object must stay at one address.
class tiff_picture final : public band_sink {
public:
    // A line is rounded up to whole bytes: 9 dots take 2. file_ is declared before stream_, so it
    // is already set when stream_ binds to *file_.
    tiff_picture(std::unique_ptr<platform::output_file> file, std::string path, const band_frame& frame)
        : file_(std::move(file)), stream_(*file_), path_(std::move(path)), frame_(frame),
          line_bytes_((static_cast<std::size_t>(frame.line_length) + 7) / 8)
    {
    }
    // Closing may still write through the callbacks; it happens in the body, while stream_ and
    // file_ are alive.
    ~tiff_picture() override
    {
        if (tiff_)
            TIFFClose(tiff_);
    }
    tiff_picture(const tiff_picture&) = delete;
    tiff_picture& operator=(const tiff_picture&) = delete;

    platform::file_error start()
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // Handlers set in the options belong to this handle alone, so a message lands in this
        // picture's message_ and not in a process-wide handler.
        TIFFOpenOptionsSetErrorHandlerExtR(options, on_message, this);
        TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, this);
        tiff_ = TIFFClientOpenExt(path_.c_str(), "w", this, on_read, on_write, on_seek, on_close, on_size, on_map,
                                  on_unmap, options);
        TIFFOpenOptionsFree(options);
        if (!tiff_)
            return failure();
        // The chain ends at the first tag refused. The height is a whole number of bands and a
        // strip has the rows of one band, so every strip is full and one buffer size fits them
        // all.
        const bool tagged = TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(frame_.line_length)) &&
                            TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(frame_.bands * frame_.mils_per_band)) &&
                            TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 1) &&
                            TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 1) &&
                            TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
                            TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
                            TIFFSetField(tiff_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
                            TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                            TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(frame_.mils_per_band)) &&
                            TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, 1000.0) &&
                            TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, 1000.0) &&
                            TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
                            TIFFSetField(tiff_, TIFFTAG_SOFTWARE, "Kavrolex");
        if (!tagged)
            return failure();
        strip_.resize(line_bytes_ * static_cast<std::size_t>(frame_.mils_per_band));
        return {};
    }

    platform::file_error write_band(const finished_band& band) override
    {
        // Lines highest first; a marked dot is a 1 bit, black in a picture
        // whose zero is white.
        const int lines = frame_.mils_per_band;
        for (int i = lines - 1; i >= 0; --i)
            pack_line(band, i, frame_.line_length, true, strip_.data() + static_cast<std::size_t>(lines - 1 - i) * line_bytes_);
        // Strips are numbered in the order of the calls, so bands must arrive from the top of the
        // picture down.
        if (TIFFWriteEncodedStrip(tiff_, strips_++, strip_.data(), static_cast<tmsize_t>(strip_.size())) < 0)
            return failure();
        return {};
    }

    platform::file_error finish(platform::output_set& outputs) override
    {
        // TIFFClose returns no result, so the flush before it is where a failure to write the
        // directory can be seen.
        const bool written = TIFFFlush(tiff_) == 1;
        TIFFClose(tiff_);
        // Keeps the destructor from closing the handle a second time.
        tiff_ = nullptr;
        if (!written)
            return failure();
        // Must follow the close: the last block is usually shorter than block_bytes and would
        // otherwise stay in memory.
        stream_.flush();
        if (stream_.error)
            return stream_.error;
        // Reached only when every byte was taken. stream_ still refers to the file, so nothing may
        // be written through it from here on.
        outputs.join(std::move(file_));
        return {};
    }

private:
    // The file's own failure when there was one, else the library's words.
    platform::file_error failure() const
    {
        if (stream_.error)
            return stream_.error;
        return platform::file_error{5000, path_,
                                    "the TIFF library could not encode the picture" +
                                        (message_.empty() ? std::string() : ": " + message_)};
    }

    static int on_message(TIFF*, void* self, const char*, const char* format, va_list args)
    {
        // Longer messages are cut to 255 characters, and a later message replaces an earlier one.
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        static_cast<tiff_picture*>(self)->message_ = text;
        // A nonzero return says the message is dealt with, so the library does not call its global
        // handler too.
        return 1;
    }
    static int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
    static tiff_stream& stream_of(thandle_t self) { return static_cast<tiff_picture*>(self)->stream_; }
    static tmsize_t on_read(thandle_t, void*, tmsize_t) { return -1; }
    static tmsize_t on_write(thandle_t self, void* data, tmsize_t n)
    {
        return stream_of(self).write(static_cast<const char*>(data), static_cast<std::size_t>(n));
    }
    static toff_t on_seek(thandle_t self, toff_t offset, int whence) { return stream_of(self).seek(offset, whence); }
    // The library's close leaves the file open, because file_ owns it and finish() still has
    // pending bytes to write.
    static int on_close(thandle_t) { return 0; }
    static toff_t on_size(thandle_t self) { return stream_of(self).size(); }
    // Returning 0 tells the library that the file cannot be mapped.
    static int on_map(thandle_t, void**, toff_t*) { return 0; }
    static void on_unmap(thandle_t, void*, toff_t) {}

    std::unique_ptr<platform::output_file> file_;
    tiff_stream stream_;
    std::string path_;
    const band_frame frame_;
    std::size_t line_bytes_;
    std::vector<std::uint8_t> strip_;
    TIFF* tiff_ = nullptr;
    std::uint32_t strips_ = 0;
    std::string message_;
};

}  // namespace

std::unique_ptr<band_sink> open_tiff(const std::string& path, const band_frame& frame, platform::file_error& error)
{
    return start_picture<tiff_picture>(path, frame, error);
}

}  // namespace raster
