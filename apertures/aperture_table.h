// The table of apertures by D-code, and the bitmap each aperture is stamped
// with: one byte per dot, 1 where the aperture exposes the dot.
#pragma once

#include <array>
#include <cstdint>

namespace apertures {

enum shape_code : std::uint8_t {
    shape_round = 0,
    shape_e = 1,
    shape_oval = 2,
    shape_rectangle = 3,
    shape_m = 4,
    shape_thermal = 5,
};

struct aperture_rec {
    std::uint8_t shape;
    std::int16_t size1;  // bitmap width in dots, and bytes per bitmap row
    std::int16_t size2;
    std::int16_t half_size;
    std::int16_t size3;  // hole of a round aperture, gap of a thermal
    std::int16_t rows;
    std::int16_t centre_col;
    std::int16_t centre_row;
    std::int16_t d_code;
    std::uint8_t* bitmap;  // rows x size1 bytes, row-major; null when it could not be made
};

constexpr int aperture_count = 100;
constexpr std::int32_t bitmap_limit = 65520;

using aperture_table_t = std::array<aperture_rec*, aperture_count>;
extern aperture_table_t aperture_table;

// Defines d_code (10 to 99 from the reader) unless it is taken; every fault is
// one console line.
void define_aperture(std::uint8_t shape, std::int16_t d_code, std::int16_t size1, std::int16_t size2,
                     std::int16_t size3);

// The aperture of a D-code that lies in 0 to 99 and is defined; null otherwise.
aperture_rec* usable_aperture(std::int32_t d_code);

// Empties the table, giving back every record and bitmap.
void reset_aperture_table();

enum class span_mode { set, clear };

// Builders, used by define_aperture.
void bitmap_span(aperture_rec& aperture, int x1, int x2, int row, span_mode mode);
void draw_circle(aperture_rec& aperture, int radius, span_mode mode);
void draw_oval(aperture_rec& aperture);
void draw_rectangle(aperture_rec& aperture);

}  // namespace apertures
