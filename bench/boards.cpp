/*
 * Writes one synthetic board as an aperture list, a plot file and an RS-274X twin. The flash and
 * draw commands are made once in memory from a seeded generator and then put into both the plot
 * and the twin, so these share their coordinates and D codes. The order of the random picks is
 * part of the board: moving one changes what a seed gives.
 */
#include "bench/boards.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace bench {

namespace {

struct aperture {
    int d_code;
    const char* list_line;  // in the aperture list
    const char* twin;       // its RS-274X definition
    bool for_draws;
};

// Mils in the list; inches in the twin.
const aperture apertures[] = {
    {10, "D10 C 50 50 0 F", "%ADD10C,0.050*%", false},
    {11, "D11 C 80 80 30 F", "%ADD11C,0.080X0.030*%", false},
    {12, "D12 R 60 40 0 F", "%ADD12R,0.060X0.040*%", false},
    {13, "D13 O 80 40 0 F", "%ADD13O,0.080X0.040*%", false},
    {14, "D14 O 40 80 0 F", "%ADD14O,0.040X0.080*%", false},
    {15, "D15 T 90 60 10 F", "%ADD15THERMAL*%", false},
    {16, "D16 C 6 6 0 D", "%ADD16C,0.006*%", true},
    {17, "D17 C 10 10 0 D", "%ADD17C,0.010*%", true},
    {18, "D18 C 16 16 0 D", "%ADD18C,0.016*%", true},
    {19, "D19 C 25 25 0 D", "%ADD19C,0.025*%", true},
};

}  // namespace

board_files write_board(const board_plan& plan, const std::string& folder)
{
    board_files files{folder + "/" + plan.name + ".apl", folder + "/" + plan.name + ".top",
                      folder + "/" + plan.name + ".gbr", 0};
    std::mt19937 rng(plan.seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    std::ofstream list(files.apertures, std::ios::binary);
    for (const aperture& a : apertures)
        list << a.list_line << "\r\n";

    // The same commands for both dialects; only the header and the draw
    // apertures' definitions differ.
    std::ostringstream body;
    // Coordinates run from 100 to the size less 100, so a plan needs at least 200 mils each way;
    // below that pick would get a low bound above its high one.
    const int margin = 100;
    auto x = [&] { return pick(margin, plan.width_mils - margin); };
    auto y = [&] { return pick(margin, plan.height_mils - margin); };
    // No aperture has code 0, so the first select writes its D line.
    int selected = 0;
    auto select = [&](int d) {
        if (d != selected)
            body << "D" << d << "*\n";
        selected = d;
    };
    for (int i = 0; i < plan.flashes; ++i) {
        select(10 + pick(0, 5));
        body << "X" << x() << "Y" << y() << "D03*\n";
    }
    for (int i = 0; i < plan.draws; ++i) {
        select(16 + pick(0, 3));
        int x1 = x(), y1 = y(), length = pick(20, 800);
        int x2 = x1, y2 = y1;
        // Right, up, or down and right, each clamped to the margin: at width 10000, x1 9700 and
        // length 500 end at 9900, not 10200.
        switch (pick(0, 2)) {
        case 0: x2 = std::min(x1 + length, plan.width_mils - margin); break;
        case 1: y2 = std::min(y1 + length, plan.height_mils - margin); break;
        default:
            x2 = std::min(x1 + pick(10, length), plan.width_mils - margin);
            y2 = std::max(y1 - pick(10, length), margin);
            break;
        }
        body << "X" << x1 << "Y" << y1 << "D02*\nX" << x2 << "Y" << y2 << "D01*\n";
    }
    body << "M02*\n";

    std::string text = body.str();
    {
        std::ofstream plot(files.plot, std::ios::binary);
        std::string crlf;
        crlf.reserve(text.size() * 2);
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        plot << "%FSLAX23Y23*%\r\n" << crlf;
        // Read after the last write in binary mode, so it counts the header and the added carriage
        // returns.
        files.plot_bytes = static_cast<long long>(plot.tellp());
    }
    std::ofstream twin(files.twin, std::ios::binary);
    // Three decimals of an inch make the coordinate unit one mil, so the body's integers serve
    // unscaled. THERMAL must be defined before D15 names it.
    twin << "%FSLAX23Y23*%\n%MOIN*%\n%AMTHERMAL*7,0,0,0.090,0.060,0.010,0*%\n";
    for (const aperture& a : apertures)
        twin << a.twin << "\n";
    twin << "G01*\n" << text;
    return files;
}

}  // namespace bench
