#include "importer/dialect_writer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "importer/shapes.h"

namespace importer {

namespace {

constexpr int first_code = 10, last_code = 99;

// The shape a dialect aperture stands for, about the middle of its stamp.
aperture_shape shape_of(const dialect_aperture& a)
{
    aperture_shape s;
    s.what = a.shape == 'R' ? aperture_shape::kind::rectangle
             : a.shape == 'O' ? aperture_shape::kind::obround
                              : aperture_shape::kind::circle;
    s.size1 = a.size1;
    s.size2 = a.size2;
    s.hole = a.size3;
    return s;
}

// Past the `codes` D-codes the dialect holds (one of them for the fill,
// when there is one), the least used apertures give their flashes and draws
// to the fill.
void fill_surplus(board& b, std::size_t codes, long limit)
{
    std::vector<long> uses(b.apertures.size(), 0);
    for (const auto& f : b.flashes)
        ++uses[static_cast<std::size_t>(f.aperture)];
    for (const auto& d : b.draws)
        ++uses[static_cast<std::size_t>(d.aperture)];
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < uses.size(); ++i)
        if (uses[i])
            order.push_back(i);
    const std::size_t room = b.fills.empty() && order.size() <= codes ? codes : codes - 1;
    if (order.size() <= room)
        return;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return uses[l] > uses[r]; });
    std::vector<bool> surplus(b.apertures.size(), false);
    for (std::size_t k = room; k < order.size(); ++k)
        surplus[order[k]] = true;
    b.notes[note::surplus_filled] = static_cast<long>(order.size() - room);
    long lines = 0;
    auto to_fill = [&](const auto& feature) {
        if (!surplus[static_cast<std::size_t>(feature.aperture)])
            return false;
        span_set dots = dots_of(b, feature);
        lines += static_cast<long>(dots.lines().size());
        if (lines > limit)
            throw import_error(0, "the features of the apertures past the dialect's 90 need more than " +
                                      std::to_string(limit) + " lines of dots");
        b.fills.add(std::move(dots));
        return true;
    };
    std::erase_if(b.flashes, to_fill);
    std::erase_if(b.draws, to_fill);
}

}  // namespace

span_set dots_of(const board& b, const board::flash& f)
{
    int left_out = 0;
    dot_budget unbounded{limits::dot_work};  // a dialect aperture has at most 65520 dots; the caller counts
    const dialect_aperture& a = b.apertures[static_cast<std::size_t>(f.aperture)];
    const point centre = stamp_centre(a);
    return dots(shape_of(a), transform::moved(f.x + centre.x, f.y + centre.y), left_out, unbounded);
}

span_set dots_of(const board& b, const board::draw& d)
{
    return stroke({static_cast<double>(d.x1), static_cast<double>(d.y1)},
                  {static_cast<double>(d.x2), static_cast<double>(d.y2)},
                  stroked_width(b.apertures[static_cast<std::size_t>(d.aperture)].size1));
}

namespace {

std::string number(int v) { return std::to_string(v); }

constexpr int reach = static_cast<int>(limits::reach);

// The reader checks every place and size as it reads; these are the last
// guard that nothing the plotter would read as another number is written.
void check(int v)
{
    if (v < -reach || v > reach)
        throw import_error(0, "the board reaches " + std::to_string(v) +
                                  " mils from the origin; the plot dialect holds at most 32767");
}

void check(const dialect_aperture& a)
{
    for (int size : {a.size1, a.size2})
        if (size < 1 || size > reach)
            throw import_error(0, "an aperture of " + std::to_string(size) + " mils; the plot dialect holds 1 to 32767");
    if (a.size3 < 0 || a.size3 > reach)
        throw import_error(0, "a hole of " + std::to_string(a.size3) + " mils; the plot dialect holds 0 to 32767");
}

// A checked place or code, at most five digits and a sign, from `at`;
// where it ends. Digits go two at a time from a table.
char* put_integer(char* at, int v)
{
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    unsigned u = static_cast<unsigned>(v);
    if (v < 0) {
        *at++ = '-';
        u = 0u - u;
    }
    auto two = [&at](unsigned n) {
        at[0] = pairs[2 * n];
        at[1] = pairs[2 * n + 1];
        at += 2;
    };
    if (u >= 10000) {
        *at++ = static_cast<char>('0' + u / 10000);
        u %= 10000;
        two(u / 100);
        two(u % 100);
    } else if (u >= 1000) {
        two(u / 100);
        two(u % 100);
    } else if (u >= 100) {
        *at++ = static_cast<char>('0' + u / 100);
        two(u % 100);
    } else if (u >= 10) {
        two(u);
    } else {
        *at++ = static_cast<char>('0' + u);
    }
    return at;
}

// "Y<y>D0<operation>*" and CR LF, the end of a plot file's line.
struct line_end {
    line_end(int y, char operation)
    {
        check(y);
        char* at = text;
        *at++ = 'Y';
        at = put_integer(at, y);
        const char tail[] = {'D', '0', operation, '*', '\r', '\n'};
        at = std::copy_n(tail, sizeof tail, at);
        size = static_cast<std::size_t>(at - text);
    }
    char text[16];  // Y, a sign and five digits, an operation of four, CR LF
    std::size_t size;
};

// The ends of lines of one operation, the last row's kept: a row of the
// fill, and a row of pads, is written once for all its lines.
class line_ends {
public:
    explicit line_ends(char operation) : operation_(operation) {}
    const line_end& at(int y)
    {
        if (!end_ || y != y_) {
            end_.emplace(y, operation_);
            y_ = y;
        }
        return *end_;
    }

private:
    char operation_;
    std::optional<line_end> end_;
    int y_ = 0;
};

// The plot file's text, gathered in a small block that goes into the
// string, reserved for all of it, whenever it is nearly full: a line costs
// a few stores, and the string is written once.
class plot_text {
public:
    plot_text(std::string& into, std::size_t most) : into_(into) { into_.reserve(most); }
    void put(std::string_view text)
    {
        room(text.size());
        at_ = std::copy(text.begin(), text.end(), at_);
    }
    // "X<x>" and the rest of the line.
    void x_then(int x, const line_end& end)
    {
        check(x);
        room(line_most);
        char* at = at_;  // kept apart, so that the stores of characters are not taken to change it
        *at++ = 'X';
        at = put_integer(at, x);
        std::copy_n(end.text, sizeof end.text, at);  // all of it, in two stores rather than a call; the room holds it
        at_ = at + end.size;
    }
    // A D-code chosen: "D<d>*" and CR LF.
    void code(int d)
    {
        room(line_most);
        *at_ = 'D';
        at_ = put_integer(at_ + 1, d);
        put("*\r\n");
    }
    void flush()
    {
        into_.append(block_, static_cast<std::size_t>(at_ - block_));
        at_ = block_;
    }

private:
    static constexpr std::size_t line_most = 32;  // X, a sign and five digits, then a line end's 16 bytes copied whole

    void room(std::size_t n)
    {
        if (static_cast<std::size_t>(block_ + sizeof block_ - at_) < n)
            flush();
    }

    std::string& into_;
    char block_[1 << 14];
    char* at_ = block_;
};

// The places of `features` ordered by aperture, each aperture's in the
// order of the file: counted, then placed, in one list.
template <class Feature>
std::vector<std::uint32_t> by_aperture(const std::vector<Feature>& features, std::size_t apertures)
{
    std::vector<std::uint32_t> start(apertures + 1, 0);
    for (const Feature& f : features)
        ++start[static_cast<std::size_t>(f.aperture) + 1];
    for (std::size_t a = 1; a <= apertures; ++a)
        start[a] += start[a - 1];
    std::vector<std::uint32_t> order(features.size());
    for (std::size_t i = 0; i < features.size(); ++i)
        order[start[static_cast<std::size_t>(features[i].aperture)]++] = static_cast<std::uint32_t>(i);
    return order;
}

}  // namespace

conversion write_dialect(board b, dot_limit within)
{
    fill_surplus(b, static_cast<std::size_t>(last_code - first_code + 1), within.lines);
    const bool fills = !b.fills.empty();

    // D-codes in order of first use among the survivors.
    std::map<int, int> code;
    std::vector<bool> flashed(b.apertures.size()), drawn(b.apertures.size());
    for (const auto& f : b.flashes)
        flashed[static_cast<std::size_t>(f.aperture)] = true;
    for (const auto& d : b.draws)
        drawn[static_cast<std::size_t>(d.aperture)] = true;
    conversion out;
    for (std::size_t i = 0; i < b.apertures.size(); ++i) {
        if (!flashed[i] && !drawn[i])
            continue;
        const int d = first_code + static_cast<int>(code.size());
        code[static_cast<int>(i)] = d;
        const dialect_aperture& a = b.apertures[i];
        check(a);
        out.apertures += "D" + number(d) + " " + a.shape + " " + number(a.size1) + " " + number(a.size2) + " " +
                         number(a.size3) + " " + (flashed[i] && drawn[i] ? "B" : flashed[i] ? "F" : "D") + "\r\n";
    }
    const int fill_code = first_code + static_cast<int>(code.size());
    if (fills)
        out.apertures += "D" + number(fill_code) + " C 1 1 0 D\r\n";

    // Room for the most it can come to, so that it is never copied as it
    // grows: a line of at most 24 characters for each flash, two for each
    // draw and each run of the fill, a line for each D-code.
    std::size_t fill_runs = 0;
    for (const auto& line : b.fills.lines())
        fill_runs += line.runs.size();
    plot_text p(out.plot, 24 * (b.flashes.size() + 2 * b.draws.size() + 2 * fill_runs + code.size() + 2) + 64);
    p.put("%FSLAX23Y23*%\r\n");
    // In the dialect a flash does not move the start of the next draw: a draw
    // that does not start where the pen was left is preceded by a move.
    bool pen_known = false;
    int pen_x = 0, pen_y = 0;
    line_ends moves('2'), strokes('1'), flashes('3');
    auto draw = [&](int x1, int y1, int x2, int y2) {
        if (!pen_known || pen_x != x1 || pen_y != y1)
            p.x_then(x1, moves.at(y1));
        p.x_then(x2, strokes.at(y2));
        pen_known = true;
        pen_x = x2;
        pen_y = y2;
    };
    // Each aperture's flashes, then its draws, in the order the file gave them.
    const std::vector<std::uint32_t> flash_order = by_aperture(b.flashes, b.apertures.size());
    const std::vector<std::uint32_t> draw_order = by_aperture(b.draws, b.apertures.size());
    std::size_t next_flash = 0, next_draw = 0;
    for (const auto& [index, d] : code) {
        p.code(d);
        for (; next_flash < flash_order.size() && b.flashes[flash_order[next_flash]].aperture == index; ++next_flash) {
            const board::flash& f = b.flashes[flash_order[next_flash]];
            p.x_then(f.x, flashes.at(f.y));
        }
        for (; next_draw < draw_order.size() && b.draws[draw_order[next_draw]].aperture == index; ++next_draw) {
            const board::draw& dr = b.draws[draw_order[next_draw]];
            draw(dr.x1, dr.y1, dr.x2, dr.y2);
        }
    }
    long fill_draws = 0;
    if (fills) {
        p.code(fill_code);
        for (const auto& [y, runs] : b.fills.lines())
            for (const auto& [first, last] : runs) {
                draw(first, y, last, y);
                ++fill_draws;
            }
    }
    p.put("M02*\r\n");
    p.flush();
    out.counts.apertures = static_cast<long>(code.size()) + (fills ? 1 : 0);
    out.counts.flashes = static_cast<long>(b.flashes.size());
    out.counts.draws = static_cast<long>(b.draws.size());
    out.counts.fill_draws = fill_draws;
    out.counts.notes = b.notes;
    return out;
}

}  // namespace importer
