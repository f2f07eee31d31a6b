/*
 * Builds and owns the record and drawn bitmap behind each D-code. define_aperture checks the
 * request, enters the record, then allocates and zeroes the bitmap and has draw_shape fill it;
 * circles, ovals, rectangles and thermals all reach the dots through bitmap_span. The entry is
 * made before the bitmap exists, so usable_aperture can return a record whose bitmap is null, and
 * callers have to test for that. Pointers it returned are dead after reset_aperture_table.
 */
#include "apertures/aperture_table.h"

#include <algorithm>
#include <cstring>

#include "apertures/circle_rows.h"
#include "platform/transcript.h"

namespace apertures {

aperture_table_t aperture_table{};

using platform::line;

namespace {

// Serves both allocation and release, so size1 and rows must not change while a bitmap exists.
std::size_t bitmap_bytes(const aperture_rec& aperture)
{
    return static_cast<std::size_t>(aperture.size1) * static_cast<std::size_t>(aperture.rows);
}

void draw_shape(aperture_rec& aperture)
{
    switch (aperture.shape) {
    case shape_round:
        draw_circle(aperture, aperture.size1 / 2, span_mode::set);
        if (aperture.size3 > 2)
            draw_circle(aperture, aperture.size3 / 2, span_mode::clear);
        break;
    case shape_oval:
        draw_oval(aperture);
        break;
    case shape_rectangle:
        draw_rectangle(aperture);
        break;
    case shape_thermal: {
        draw_circle(aperture, aperture.size1 / 2, span_mode::set);
        draw_circle(aperture, aperture.size2 / 2, span_mode::clear);
        // Two bars through the centre cut the ring into four. Each is 2 * g + 1 dots wide: a size3
        // of 10 gives g = 5 and 11 dots. The bitmap is square, so centre_col is the centre row
        // too.
        int m = aperture.centre_col, g = aperture.size3 / 2;
        for (int row = m - g; row <= m + g; ++row)
            bitmap_span(aperture, 0, aperture.size1 - 1, row, span_mode::clear);
        for (int row = 0; row <= aperture.size1 - 1; ++row)
            bitmap_span(aperture, m - g, m + g, row, span_mode::clear);
        break;
    }
    default:  // shape_e with unequal sizes, shape_m: the bitmap stays clear
        break;
    }
}

}  // namespace

// d_code indexes the table unchecked, so the caller must keep it in 0 to 99.
void define_aperture(std::uint8_t shape, std::int16_t d_code, std::int16_t size1, std::int16_t size2,
                     std::int16_t size3)
{
    if (aperture_table[static_cast<std::size_t>(d_code)]) {
        line("trying to reuse aperture # D", d_code);
        return;
    }
    if (shape == shape_e && size1 == size2)
        shape = shape_round;
    // A thermal's size2 is the diameter of its cleared middle, not a height.
    std::int16_t rows = shape == shape_thermal ? size1 : size2;
    if (size1 <= 0 || rows <= 0) {
        line(" aperture D", d_code, " has a size of 0 or less.");
        return;
    }
    auto* aperture = platform::create<aperture_rec>(platform::heap());
    if (!aperture) {
        line(" aperture D", d_code, " failed to allocate record memory.");
        return;
    }
    *aperture = aperture_rec{shape,
                             size1,
                             size2,
                             static_cast<std::int16_t>(size1 / 2),
                             size3,
                             rows,
                             static_cast<std::int16_t>(size1 / 2),
                             static_cast<std::int16_t>(rows / 2),
                             d_code,
                             nullptr};
    // From here the code is taken, even if the bitmap is refused below.
    aperture_table[static_cast<std::size_t>(d_code)] = aperture;
    if (static_cast<std::int32_t>(size1) * rows > bitmap_limit) {
        line(" aperture D", d_code, " exceeds area ", "maximum for an aperture.");
        return;
    }
    auto* bitmap = static_cast<std::uint8_t*>(platform::heap().allocate(bitmap_bytes(*aperture)));
    if (!bitmap) {
        line(" aperture D", d_code, " failed to allocate ", "bitmap memory.");
        return;
    }
    std::memset(bitmap, 0, bitmap_bytes(*aperture));
    aperture->bitmap = bitmap;
    draw_shape(*aperture);
}

aperture_rec* usable_aperture(std::int32_t d_code)
{
    if (d_code < 0 || d_code >= aperture_count)
        return nullptr;
    return aperture_table[static_cast<std::size_t>(d_code)];
}

void reset_aperture_table()
{
    for (aperture_rec*& aperture : aperture_table) {
        if (!aperture)
            continue;
        if (aperture->bitmap)
            platform::heap().release(aperture->bitmap, bitmap_bytes(*aperture));
        platform::destroy(platform::heap(), aperture);
        aperture = nullptr;
    }
}

void bitmap_span(aperture_rec& aperture, int x1, int x2, int row, span_mode mode)
{
    if (row < 0 || row >= aperture.rows)
        return;
    int last = aperture.size1 - 1;
    // In a bitmap 50 dots wide, columns -3 to 52 become 0 to 49.
    x1 = std::clamp(x1, 0, last);
    x2 = std::clamp(x2, 0, last);
    if (x1 > x2)
        x1 = x2;
    std::memset(aperture.bitmap + static_cast<std::size_t>(row) * static_cast<std::size_t>(aperture.size1) +
                    static_cast<std::size_t>(x1),
                mode == span_mode::set ? 1 : 0, static_cast<std::size_t>(x2 - x1 + 1));
}

void draw_circle(aperture_rec& aperture, int radius, span_mode mode)
{
    // An even width has no middle dot. At size1 50 the centre is column 25, and radius 25 would
    // reach column 50, past the last; radius 24 covers 1 to 49. The parity of size1 also decides
    // for holes, keeping them concentric.
    if (aperture.size1 % 2 == 0)
        --radius;
    int cx = aperture.size1 / 2, cy = aperture.centre_row;
    for (const circle_row& r : circle_rows(radius))
        bitmap_span(aperture, cx - r.h, cx + r.h, cy + r.k, mode);
}

void draw_oval(aperture_rec& aperture)
{
    int cx = aperture.centre_col, cy = aperture.centre_row;
    bool wide = aperture.size1 > aperture.size2;
    int r = wide ? aperture.size2 / 2 : aperture.size1 / 2;
    int e = (wide ? aperture.size1 / 2 : aperture.size2 / 2) - r;
    // e is taken before this step, so the length shrinks with the radius: 60 by 20 gives e = 20
    // and r = 9, filling columns 1 to 59.
    if (r % 2 == 0)
        --r;
    std::vector<circle_row> rows = circle_rows(r);
    if (wide) {
        for (const circle_row& row : rows)
            bitmap_span(aperture, cx - row.h - e, cx + row.h + e, cy + row.k, span_mode::set);
        return;
    }
    for (const circle_row& row : rows)
        if (row.upper)
            bitmap_span(aperture, cx - row.h, cx + row.h, cy + row.k + e, span_mode::set);
    // The extra row at cy - e - 1 is needed because circle_rows may count row -1 as upper; that
    // row then moves up with the upper cap and would be missing below the straight part.
    for (int y = cy + e; y >= cy - e - 1; --y)
        bitmap_span(aperture, cx - r, cx + r, y, span_mode::set);
    for (const circle_row& row : rows)
        if (!row.upper)
            bitmap_span(aperture, cx - row.h, cx + row.h, cy + row.k - e, span_mode::set);
}

void draw_rectangle(aperture_rec& aperture)
{
    for (int row = 0; row < aperture.size2; ++row)
        bitmap_span(aperture, 0, aperture.size1 - 1, row, span_mode::set);
}

}  // namespace apertures
