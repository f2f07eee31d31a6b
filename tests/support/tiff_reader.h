// A TIFF held in memory read back with the library: its tags and its rows.
#pragma once

#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

// What read_tiff found. If the library rejects the bytes, opened stays false and the rest keeps
// its defaults; a tag the library cannot supply likewise leaves its field at 0.
struct tiff_contents {
    bool opened = false;
    std::uint32_t width = 0, height = 0, rows_per_strip = 0, strips = 0;
    std::uint16_t bits = 0, samples = 0, compression = 0, photometric = 0, unit = 0;
    float x_resolution = 0, y_resolution = 0;
    std::vector<std::string> rows;  // '1' for a black pixel, '0' for a white one
};

inline tiff_contents read_tiff(const std::string& bytes)
{
    // The library's handle: the caller's bytes and a read position. It refers to the string
    // without copying it, and lives on the stack until after TIFFClose.
    struct source {
        const std::string& bytes;
        toff_t at = 0;
    } in{bytes};
    // The write callback fails because the source is read-only, and the map callback returns 0 so
    // that the library fetches data through the read and seek callbacks.
    TIFF* tiff = TIFFClientOpen(
        "memory", "r", &in,
        [](thandle_t h, void* out, tmsize_t n) -> tmsize_t {
            auto* s = static_cast<source*>(h);
            // The inner min keeps the unsigned subtraction from wrapping after a seek past the
            // end. With 10 bytes and the position at 8, a request for 4 yields 2; at 12 it yields
            // 0.
            const auto left = static_cast<tmsize_t>(s->bytes.size() - std::min<toff_t>(s->at, s->bytes.size()));
            n = std::min(n, left);
            std::memcpy(out, s->bytes.data() + s->at, static_cast<std::size_t>(n));
            s->at += static_cast<toff_t>(n);
            return n;
        },
        [](thandle_t, void*, tmsize_t) -> tmsize_t { return -1; },
        [](thandle_t h, toff_t off, int whence) -> toff_t {
            auto* s = static_cast<source*>(h);
            s->at = whence == SEEK_END ? s->bytes.size() + off : whence == SEEK_CUR ? s->at + off : off;
            return s->at;
        },
        [](thandle_t) { return 0; }, [](thandle_t h) -> toff_t { return static_cast<source*>(h)->bytes.size(); },
        [](thandle_t, void**, toff_t*) { return 0; }, [](thandle_t, void*, toff_t) {});
    tiff_contents t;
    if (!tiff)
        return t;
    t.opened = true;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &t.rows_per_strip);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &t.unit);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &t.x_resolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &t.y_resolution);
    t.strips = TIFFNumberOfStrips(tiff);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    // With MINISWHITE a 0 bit is white, so black is 1; otherwise black is taken to be 0.
    const bool black_is_one = t.photometric == PHOTOMETRIC_MINISWHITE;
    for (std::uint32_t y = 0; y < t.height; ++y) {
        // Stops at the first unreadable row, so fewer rows than height shows a damaged image.
        if (TIFFReadScanline(tiff, line.data(), y) < 0)
            break;
        std::string row(t.width, '0');
        for (std::uint32_t x = 0; x < t.width; ++x)
            if (((line[x / 8] >> (7 - x % 8)) & 1) == (black_is_one ? 1 : 0))
                row[x] = '1';
        t.rows.push_back(std::move(row));
    }
    TIFFClose(tiff);
    return t;
}

}  // namespace testing_support
