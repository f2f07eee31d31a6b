// Plots built from apertures, flashes and draws made in the test, and the
// dots they leave, in plot coordinates.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "apertures/aperture_table.h"
#include "device/bands.h"
#include "gerber/plot_lists.h"
#include "platform/dot_bitmap.h"
#include "raster/band.h"
#include "raster/plot_loop.h"
#include "support/test_platform.h"

namespace testing_support {

using dot = std::pair<int, int>;  // plot x, plot y

class raster_test : public kavrolex_test {
protected:
    // The band set-up of a Gerber load, optionally with shorter bands.
    void plan(int lines_per_band = 0)
    {
        device::setup_bands();
        if (lines_per_band) {
            device::lines_per_band = static_cast<std::int16_t>(lines_per_band);
            device::mils_per_band = static_cast<std::int16_t>(lines_per_band);
        }
        take_transcript();
    }

    // Runs the plot; the marked dots of picture.dat.
    std::set<dot> plot(const raster::plot_choices& choices = {})
    {
        platform::file_error error = raster::run_plot(choices);
        EXPECT_FALSE(error) << error.text;
        return picture_dots();
    }

    std::set<dot> picture_dots() const
    {
        const std::string* picture = p.files.get("picture.dat");
        std::set<dot> dots;
        if (!picture)
            return dots;
        auto lines = lines_of(*picture);
        const int top = device::y_offset + device::mils_per_band - 1;
        for (std::size_t l = 1; l < lines.size(); ++l)
            for (std::size_t c = 0; c < lines[l].size(); ++c)
                if (lines[l][c] == '*')
                    dots.insert({device::x_offset + static_cast<int>(c), top - static_cast<int>(l - 1)});
        return dots;
    }

    // Where a plot's kept bits and its picture.dat disagree, as text; empty
    // when they show the same dots (picture.dat shows the first
    // picture_width() of each line).
    std::string kept_against_picture(const platform::dot_bitmap& kept) const
    {
        const std::string* picture = p.files.get("picture.dat");
        if (!picture)
            return "no picture.dat";
        const auto lines = lines_of(*picture);
        if (lines.size() != static_cast<std::size_t>(kept.height) + 1 || kept.width != device::plot_line_length)
            return "kept " + std::to_string(kept.width) + " x " + std::to_string(kept.height) + " against " +
                   std::to_string(lines.size() - 1) + " lines";
        if (kept.x0 != device::x_offset || kept.y_top != device::y_offset + device::mils_per_band - 1)
            return "the kept origin is not the picture's";
        for (int row = 0; row < kept.height; ++row) {
            std::string_view line = lines[static_cast<std::size_t>(row) + 1];
            line.remove_suffix(line.ends_with('\r') ? 1 : 0);
            for (int c = 0; c < kept.width; ++c) {
                const bool marked = static_cast<std::size_t>(c) < line.size() ? line[static_cast<std::size_t>(c)] == '*'
                                                                               : kept.dot(c, row);
                if (marked != kept.dot(c, row))
                    return "dot " + std::to_string(c) + " of row " + std::to_string(row);
            }
        }
        return "";
    }

    // Rows of '1' and '0' from y_top down to y_bottom, columns x_left to x_right.
    static std::string area(const std::set<dot>& dots, int x_left, int x_right, int y_bottom, int y_top)
    {
        std::string text;
        for (int y = y_top; y >= y_bottom; --y) {
            for (int x = x_left; x <= x_right; ++x)
                text += dots.count({x, y}) ? '1' : '0';
            text += '\n';
        }
        return text;
    }

    // A band of its own at base y, cleared, ready for a stamp or a stroke
    // of a positive or a negative plot.
    void fresh_band(int base_y, bool negative = false)
    {
        raster::plot_negative = negative;
        raster::current_band = 1;
        raster::band_base_y = static_cast<std::int16_t>(base_y);
        raster::clear_band(1);
        raster::set_band_window(raster::band_window);
    }

    // The bytes of the current band: plot x, plot y and byte value of every
    // byte that is not `background`.
    std::set<std::pair<dot, int>> band_bytes(int background) const
    {
        std::set<std::pair<dot, int>> bytes;
        for (int i = 0; i < device::lines_per_band; ++i) {
            const std::uint8_t* line = raster::current_line(i);
            for (int c = 0; c < device::plot_line_length; ++c)
                if (line[c] != background)
                    bytes.insert({{device::x_offset + c, raster::band_base_y + i}, line[c]});
        }
        return bytes;
    }
};

}  // namespace testing_support
