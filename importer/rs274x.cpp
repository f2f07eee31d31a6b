#include "importer/rs274x.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <set>

#include "importer/shapes.h"

namespace importer {

namespace {

constexpr double chord_tolerance = 0.5;  // mils an arc's chords may stray from it

// What a D-code of the file stands for.
struct aperture {
    std::optional<int> dialect;  // index into board::apertures
    span_set shape;              // the exact dots, for shapes the dialect cannot stamp
    double width = 0;            // mils, for strokes
    bool exact = false;          // flashes are filled from `shape`
};

// One object, kept apart while a step and repeat block collects them.
struct object {
    enum class kind { flash, draw, region } what;
    bool clear;
    int d_code;
    point a, b;
    std::vector<contour> contours;
};

class reader {
public:
    explicit reader(std::string_view text) : text_(text) {}

    board run()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '%') {
                ++pos_;
                extended();
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                next_char();
            } else {
                data_block(block());
            }
        }
        flush_step_and_repeat();
        return std::move(board_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw import_error(line_, what); }

    char next_char()
    {
        const char c = text_[pos_++];
        if (c == '\n')
            ++line_;
        return c;
    }

    // Up to the next '*', blanks and line ends left out.
    std::string block()
    {
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '*') {
            const char c = next_char();
            if (c == '%')
                fail("'%' inside a data block");
            if (!std::isspace(static_cast<unsigned char>(c)))
                out += c;
        }
        if (pos_ >= text_.size())
            fail("a block without its closing '*'");
        ++pos_;
        return out;
    }

    void extended()
    {
        std::vector<std::string> blocks;
        while (pos_ < text_.size() && text_[pos_] != '%') {
            if (std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                next_char();
                continue;
            }
            blocks.push_back(block());
        }
        if (pos_ >= text_.size())
            fail("an extended command without its closing '%'");
        ++pos_;
        if (blocks.empty())
            return;
        const std::string& first = blocks[0];
        const std::string code = first.substr(0, 2);
        if (code == "AM") {
            macro m;
            m.line = line_;
            m.statements.assign(blocks.begin() + 1, blocks.end());
            macros_[first.substr(2)] = m;
            return;
        }
        for (const std::string& b : blocks)
            parameter(b);
    }

    void parameter(const std::string& b)
    {
        const std::string code = b.substr(0, 2);
        if (code == "FS")
            format(b);
        else if (code == "MO")
            to_mils_ = b.substr(2, 2) == "MM" ? 1000.0 / 25.4 : 1000.0;
        else if (code == "AD")
            define_aperture(b);
        else if (code == "LP")
            clear_ = b.substr(2, 1) == "C";
        else if (code == "SR")
            step_and_repeat(b);
        else if (code == "TF" || code == "TA" || code == "TO" || code == "TD" || code == "IP" || code == "LN" ||
                 code == "IN" || code == "G0")
            return;  // attributes, names and the default image polarity: nothing to plot
        else if (code == "OF" || code == "AS" || code == "MI" || code == "SF" || code == "IR")
            ++board_.notes["image parameter left out (" + code + ")"];
        else
            fail("unknown extended command %" + b);
    }

    void format(const std::string& b)
    {
        trailing_zeros_ = b.find('T') != std::string::npos && b.find('T') < b.find('X');
        incremental_ = b.find('I') != std::string::npos && b.find('I') < b.find('X');
        const auto x = b.find('X');
        if (x == std::string::npos || x + 2 >= b.size() || !std::isdigit(static_cast<unsigned char>(b[x + 1])) ||
            !std::isdigit(static_cast<unsigned char>(b[x + 2])))
            fail("bad format statement %" + b);
        integer_digits_ = b[x + 1] - '0';
        decimal_digits_ = b[x + 2] - '0';
    }

    // "ADD10C,0.050X0.020": the D-code, the template, its parameters.
    void define_aperture(const std::string& b)
    {
        std::size_t i = 3;
        while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i])))
            ++i;
        if (i == 3)
            fail("bad aperture definition %" + b);
        const int d = std::atoi(b.substr(3, i - 3).c_str());
        const auto comma = b.find(',', i);
        const std::string name = b.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        std::vector<double> p;
        if (comma != std::string::npos) {
            std::size_t start = comma + 1;
            for (;;) {
                const auto x = b.find('X', start);
                p.push_back(std::strtod(b.substr(start, x == std::string::npos ? std::string::npos : x - start).c_str(), nullptr));
                if (x == std::string::npos)
                    break;
                start = x + 1;
            }
        }
        auto at = [&](std::size_t k) { return k < p.size() ? p[k] * to_mils_ : 0.0; };
        aperture a;
        if (name == "C") {
            a.dialect = dialect(dialect_aperture{'C', mils(at(0)), mils(at(0)), hole(at(1))});
            a.width = at(0);
            a.shape = span_set::circle({0, 0}, at(0));
        } else if (name == "R" || name == "O") {
            if (p.size() > 2)
                ++board_.notes["aperture hole left out"];
            a.dialect = dialect(dialect_aperture{name[0], mils(at(0)), mils(at(1)), 0});
            a.width = std::min(at(0), at(1));
            a.shape = name == "R" ? span_set::polygon(rectangle(0, 0, at(0), at(1), 0)) : oval(at(0), at(1));
        } else if (name == "P") {
            ++board_.notes["polygon aperture made round"];
            a.dialect = dialect(dialect_aperture{'C', mils(at(0)), mils(at(0)), 0});
            a.width = at(0);
            a.shape = span_set::polygon(regular_polygon(0, 0, at(0), static_cast<int>(p.size() > 1 ? p[1] : 3),
                                                        p.size() > 2 ? p[2] : 0));
        } else {
            auto m = macros_.find(name);
            if (m == macros_.end())
                fail("aperture D" + std::to_string(d) + " uses the undefined macro " + name);
            const std::vector<primitive> prims = evaluate(m->second, p);
            double diameter = 0;
            if (round_and_centred(prims, to_mils_, diameter)) {
                ++board_.notes["macro made round"];
                a.dialect = dialect(dialect_aperture{'C', mils(diameter), mils(diameter), 0});
                a.width = diameter;
                a.shape = span_set::circle({0, 0}, diameter);
            } else {
                int approximated = 0;
                a.shape = macro_shape(prims, to_mils_, approximated);
                if (approximated)
                    board_.notes["macro primitive approximated by its circle"] += approximated;
                a.exact = true;
                int x0, x1, y0, y1;
                a.width = a.shape.bounds(x0, x1, y0, y1) ? std::max(1, std::min(x1 - x0, y1 - y0)) : 1;
                a.dialect = dialect(dialect_aperture{'C', mils(a.width), mils(a.width), 0});  // for draws only
            }
        }
        apertures_[d] = std::move(a);
    }

    static int mils(double v) { return std::max(1, static_cast<int>(std::lround(v))); }
    static int hole(double v) { return v > 0 ? mils(v) : 0; }

    int dialect(const dialect_aperture& a)
    {
        auto [it, added] = dialect_index_.try_emplace(a, static_cast<int>(board_.apertures.size()));
        if (added)
            board_.apertures.push_back(a);
        return it->second;
    }

    void step_and_repeat(const std::string& b)
    {
        flush_step_and_repeat();
        auto number = [&](char letter, double fallback) {
            const auto at = b.find(letter, 2);
            return at == std::string::npos ? fallback : std::strtod(b.c_str() + at + 1, nullptr);
        };
        repeat_x_ = std::max(1, static_cast<int>(number('X', 1)));
        repeat_y_ = std::max(1, static_cast<int>(number('Y', 1)));
        step_i_ = number('I', 0) * to_mils_;
        step_j_ = number('J', 0) * to_mils_;
        collecting_ = repeat_x_ > 1 || repeat_y_ > 1;
    }

    void flush_step_and_repeat()
    {
        if (!collecting_)
            return;
        collecting_ = false;
        std::vector<object> block = std::move(block_);
        block_.clear();
        for (int i = 0; i < repeat_x_; ++i)
            for (int j = 0; j < repeat_y_; ++j)
                for (object o : block) {
                    o.a = {o.a.x + i * step_i_, o.a.y + j * step_j_};
                    o.b = {o.b.x + i * step_i_, o.b.y + j * step_j_};
                    for (contour& c : o.contours)
                        for (point& q : c)
                            q = {q.x + i * step_i_, q.y + j * step_j_};
                    place(o);
                }
    }

    // A coordinate of the file in mils.
    double coordinate(const std::string& digits) const
    {
        if (digits.find('.') != std::string::npos)
            return std::strtod(digits.c_str(), nullptr) * to_mils_;
        std::string d = digits;
        bool negative = false;
        if (!d.empty() && (d[0] == '-' || d[0] == '+')) {
            negative = d[0] == '-';
            d.erase(0, 1);
        }
        if (trailing_zeros_)
            d.resize(static_cast<std::size_t>(integer_digits_ + decimal_digits_), '0');
        double v = std::strtod(d.empty() ? "0" : d.c_str(), nullptr) / std::pow(10.0, decimal_digits_);
        return (negative ? -v : v) * to_mils_;
    }

    void data_block(const std::string& b)
    {
        if (b.empty())
            return;
        std::optional<double> x, y, i, j;
        std::optional<int> d;
        std::size_t k = 0;
        while (k < b.size()) {
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(b[k++])));
            std::size_t start = k;
            while (k < b.size() && (std::isdigit(static_cast<unsigned char>(b[k])) || b[k] == '-' || b[k] == '+' || b[k] == '.'))
                ++k;
            const std::string number = b.substr(start, k - start);
            switch (letter) {
            case 'G': {
                const int g = std::atoi(number.c_str());
                if (g == 4)
                    return;  // a comment: the rest of the block is its text
                gcode(g);
                break;
            }
            case 'X': x = coordinate(number); break;
            case 'Y': y = coordinate(number); break;
            case 'I': i = coordinate(number); break;
            case 'J': j = coordinate(number); break;
            case 'D': d = std::atoi(number.c_str()); break;
            case 'M': return;  // M02 and its kind: the end is the end of the text
            case 'N': break;   // a sequence number
            default: fail(std::string("unknown word '") + letter + "' in block " + b);
            }
        }
        if (d && *d >= 10) {
            if (!apertures_.count(*d))
                fail("aperture D" + std::to_string(*d) + " is selected but never defined");
            current_d_ = *d;
            return;
        }
        if (d)
            operation_ = *d;
        if (!x && !y && !d)
            return;
        point target = current_;
        if (x)
            target.x = incremental_ ? current_.x + *x : *x;
        if (y)
            target.y = incremental_ ? current_.y + *y : *y;
        operate(target, i.value_or(0), j.value_or(0));
    }

    void gcode(int g)
    {
        switch (g) {
        case 1: case 2: case 3: interpolation_ = g; break;
        case 36: region_ = true; contours_.clear(); contour_.clear(); break;
        case 37: close_region(); break;
        case 74: single_quadrant_ = true; break;
        case 75: single_quadrant_ = false; break;
        case 70: to_mils_ = 1000.0; break;
        case 71: to_mils_ = 1000.0 / 25.4; break;
        case 90: incremental_ = false; break;
        case 91: incremental_ = true; break;
        case 54: case 55: break;  // aperture prefixes
        default: fail("unknown G code G" + std::to_string(g));
        }
    }

    // The points of the path from current_ to `to`, arcs as chords.
    std::vector<point> path(point to, double i, double j)
    {
        if (interpolation_ == 1)
            return {to};
        const point from = current_;
        point centre{from.x + i, from.y + j};
        const bool clockwise = interpolation_ == 2;
        if (single_quadrant_) {  // unsigned offsets: the centre that makes an arc of at most 90 degrees
            double best = 1e300;
            for (int sx : {1, -1})
                for (int sy : {1, -1}) {
                    const point c{from.x + sx * std::abs(i), from.y + sy * std::abs(j)};
                    const double sweep = arc_sweep(c, from, to, clockwise, false);
                    const double mismatch = std::abs(std::hypot(to.x - c.x, to.y - c.y) - std::hypot(from.x - c.x, from.y - c.y));
                    if (sweep <= std::numbers::pi / 2 + 1e-6 && mismatch < best) {
                        best = mismatch;
                        centre = c;
                    }
                }
        }
        const double sweep = arc_sweep(centre, from, to, clockwise, !single_quadrant_);
        const double r = std::hypot(from.x - centre.x, from.y - centre.y);
        int n = 1;
        if (r > chord_tolerance)
            n = std::max(1, static_cast<int>(std::ceil(sweep / (2 * std::acos(1 - chord_tolerance / r)))));
        ++board_.notes["arc drawn as chords"];
        const double a0 = std::atan2(from.y - centre.y, from.x - centre.x);
        std::vector<point> points;
        for (int s = 1; s < n; ++s) {
            const double a = a0 + (clockwise ? -1 : 1) * sweep * s / n;
            points.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        }
        points.push_back(to);
        return points;
    }

    static double arc_sweep(point c, point from, point to, bool clockwise, bool full_when_closed)
    {
        const double a0 = std::atan2(from.y - c.y, from.x - c.x), a1 = std::atan2(to.y - c.y, to.x - c.x);
        double sweep = clockwise ? a0 - a1 : a1 - a0;
        while (sweep < 0)
            sweep += 2 * std::numbers::pi;
        if (full_when_closed && std::abs(from.x - to.x) < 1e-9 && std::abs(from.y - to.y) < 1e-9)
            sweep = 2 * std::numbers::pi;
        return sweep;
    }

    void operate(point target, double i, double j)
    {
        if (region_) {
            if (operation_ == 1) {
                if (contour_.empty())
                    contour_.push_back(current_);
                for (const point& q : path(target, i, j))
                    contour_.push_back(q);
            } else if (operation_ == 2) {
                end_contour();
                contour_ = {target};
            } else {
                fail("a flash inside a region");
            }
            current_ = target;
            return;
        }
        if (operation_ == 1) {
            if (!current_d_)
                fail("a draw before any aperture is selected");
            point from = current_;
            for (const point& q : path(target, i, j)) {
                add({object::kind::draw, clear_, *current_d_, from, q, {}});
                from = q;
            }
        } else if (operation_ == 3) {
            if (!current_d_)
                fail("a flash before any aperture is selected");
            add({object::kind::flash, clear_, *current_d_, target, target, {}});
        } else if (operation_ != 2) {
            fail("unknown operation D" + std::to_string(operation_));
        }
        current_ = target;
    }

    void end_contour()
    {
        if (contour_.size() >= 3)
            contours_.push_back(contour_);
        contour_.clear();
    }

    void close_region()
    {
        end_contour();
        region_ = false;
        if (!contours_.empty())
            add({object::kind::region, clear_, 0, {}, {}, std::move(contours_)});
        contours_.clear();
    }

    void add(object o)
    {
        if (collecting_)
            block_.push_back(std::move(o));
        else
            place(o);
    }

    // Where an object goes: a dialect flash or draw, or dots of the fills.
    void place(const object& o)
    {
        const int ax = static_cast<int>(std::lround(o.a.x)), ay = static_cast<int>(std::lround(o.a.y));
        const int bx = static_cast<int>(std::lround(o.b.x)), by = static_cast<int>(std::lround(o.b.y));
        if (o.what == object::kind::region) {
            span_set dots = span_set::fill(o.contours);
            if (o.clear)
                clear(dots);
            else
                board_.fills.add(dots);
            return;
        }
        const aperture& a = apertures_.at(o.d_code);
        if (o.clear) {
            clear(o.what == object::kind::flash ? a.shape.shifted(ax, ay)
                                                : stroke({o.a.x, o.a.y}, {o.b.x, o.b.y}, a.width));
            return;
        }
        if (o.what == object::kind::flash && a.exact) {
            board_.fills.add(a.shape.shifted(ax, ay));
            ++board_.notes["macro flash filled exactly"];
            return;
        }
        mark(std::min(ax, bx) - static_cast<int>(a.width), std::max(ax, bx) + static_cast<int>(a.width),
             std::min(ay, by) - static_cast<int>(a.width), std::max(ay, by) + static_cast<int>(a.width));
        if (o.what == object::kind::flash)
            board_.flashes.push_back({*a.dialect, ax, ay});
        else
            board_.draws.push_back({*a.dialect, ax, ay, bx, by});
    }

    // Clear objects cut the fills; over a flash or draw they cannot.
    void clear(const span_set& dots)
    {
        board_.fills.subtract(dots);
        int x0, x1, y0, y1;
        if (dots.bounds(x0, x1, y0, y1) && marked(x0, x1, y0, y1))
            ++board_.notes["clear object over flashes or draws, not honoured there"];
    }

    // A coarse map of where ordinary flashes and draws lie.
    static constexpr int cell = 50;
    void mark(int x0, int x1, int y0, int y1)
    {
        for (int cx = floor_div(x0); cx <= floor_div(x1); ++cx)
            for (int cy = floor_div(y0); cy <= floor_div(y1); ++cy)
                cells_.insert({cx, cy});
    }
    bool marked(int x0, int x1, int y0, int y1) const
    {
        for (int cx = floor_div(x0); cx <= floor_div(x1); ++cx)
            for (int cy = floor_div(y0); cy <= floor_div(y1); ++cy)
                if (cells_.count({cx, cy}))
                    return true;
        return false;
    }
    static int floor_div(int v) { return v >= 0 ? v / cell : -((-v + cell - 1) / cell); }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    board board_;
    std::map<std::string, macro> macros_;
    std::map<int, aperture> apertures_;
    std::map<dialect_aperture, int> dialect_index_;
    double to_mils_ = 1000.0;
    int integer_digits_ = 2, decimal_digits_ = 4;
    bool trailing_zeros_ = false, incremental_ = false;
    point current_{0, 0};
    std::optional<int> current_d_;
    int operation_ = 2, interpolation_ = 1;
    bool single_quadrant_ = true, region_ = false, clear_ = false;
    std::vector<contour> contours_;
    contour contour_;
    bool collecting_ = false;
    std::vector<object> block_;
    int repeat_x_ = 1, repeat_y_ = 1;
    double step_i_ = 0, step_j_ = 0;
    std::set<std::pair<int, int>> cells_;
};

}  // namespace

board read_rs274x(std::string_view text) { return reader(text).run(); }

}  // namespace importer
