/*
 * Draws the preview grid, whether filled by a plot or by preview_outline() from the loaded lists,
 * scaled to the free client area. Painting records where the picture went, and on_preview() tests
 * points against that record, so its answer is as old as the last paint.
 */
#include "shell/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "raster/band.h"

namespace shell {

raster::preview_grid preview;

namespace {

// The picture's place in the client area at the last paint; empty before.
struct place {
    int x = 0, y = 0, w = 0, h = 0;
} shown;

}  // namespace

void preview_outline()
{
    if (device::lines_per_band <= 0) {  // the band set-up refused the plot
        preview.reset(0, 0);
        return;
    }
    preview.reset(raster::frame_of_set_up());
    const int step = preview.scale();
    for (const gerber::flash_rec* f = gerber::flash_list.head; f; f = f->next) {
        const int half = f->aperture->half_size;
        // A half size of 25 at scale 10 marks 50 / 10 + 1 = 6 along the flash's centre row; the +
        // 1 keeps a half size of 0 visible. A negative half size is skipped.
        if (half >= 0)
            preview.mark_run(f->x - half, f->y, 2 * half / step + 1);
    }
    for (const gerber::draw_rec* d = gerber::draw_list.head; d; d = d->next)
        preview.mark_path(d->x1, d->y1, d->x2, d->y2);
}

std::string plot_size_text(int dots_wide, int dots_high)
{
    char text[96];
    std::snprintf(text, sizeof text, "%d x %d dots, %.3f x %.3f in", dots_wide, dots_high, dots_wide / 1000.0,
                  dots_high / 1000.0);
    return text;
}

void paint_preview(platform::painter& p)
{
    // Cleared first, so an early return leaves on_preview() false everywhere.
    shown = {};
    const int wide = preview.dots_wide(), high = preview.dots_high();
    if (preview.empty() || wide <= 0 || high <= 0)
        return;
    // The free area right of the status lines, less the frame and the size
    // line under it.
    const int margin = 20, gap = 4;
    const int area_w = std::max(preview_width, p.width() - preview_left - margin) - 2;
    const int area_h = std::max(preview_height, p.height() - preview_top - margin - gap - p.text_height()) - 2;
    // The smaller ratio keeps the proportions: 2000 x 1000 dots in a 318 x 318 area give 0.159, so
    // 318 x 159. The clamp below keeps a very thin plot at least one pixel wide and high.
    const double s = std::min(static_cast<double>(area_w) / wide, static_cast<double>(area_h) / high);
    const int w = std::clamp(static_cast<int>(std::lround(wide * s)), 1, area_w);
    const int h = std::clamp(static_cast<int>(std::lround(high * s)), 1, area_h);
    const int x = preview_left + 1, y = preview_top + 1;
    p.draw_grey(x, y, w, h, preview.grey(w, h));
    // The frame runs one pixel outside the picture and covers none of it.
    const int left = x - 1, top = y - 1, right = x + w, bottom = y + h;
    p.draw_line(left, top, right, top);
    p.draw_line(right, top, right, bottom);
    p.draw_line(right, bottom, left, bottom);
    p.draw_line(left, bottom, left, top);
    p.draw_text(left, bottom + gap, plot_size_text(wide, high));
    shown = {x, y, w, h};
}

bool on_preview(int x, int y)
{
    return x >= shown.x && x < shown.x + shown.w && y >= shown.y && y < shown.y + shown.h;
}

}  // namespace shell
