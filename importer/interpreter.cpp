#include "importer/board.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <variant>

#include "importer/feature_map.h"

#include "importer/parser.h"
#include "importer/shapes.h"

namespace importer {

namespace {

constexpr double chord_tolerance = 0.5;  // mils an arc's chords may stray from it

// What a D-code of the file stands for. Its exact dots are made only when a
// clear object or an exact flash needs them, so that apertures defined and
// never used cost nothing.
struct aperture {
    std::optional<int> dialect;  // index into board::apertures; for an exact macro made with its dots
    double width = 0;            // mils, for strokes
    bool exact = false;          // flashes are filled from its dots
    std::function<span_set(dot_budget&)> make;
    std::optional<span_set> shape;
};

// One object, kept apart while a step and repeat block collects them.
struct object {
    enum class kind { flash, draw, region } what;
    bool clear;
    int d_code;
    point a, b;
    std::vector<contour> contours;
};

class interpreter {
public:
    explicit interpreter(std::string_view text) : parser_(text) {}

    board run()
    {
        typed_command c;
        while (parser_.next(c)) {
            line_ = c.line;
            if (std::holds_alternative<command::end_of_file>(c.what))
                break;  // whatever follows the end, padding included, is not read
            std::visit([this](const auto& what) { apply(what); }, c.what);
        }
        flush_step_and_repeat();
        if (board_.flashes.empty() && board_.draws.empty() && board_.fills.empty())
            throw import_error(0, "the file draws nothing");
        return std::move(board_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw import_error(line_, what); }

    // A place or size in mils, checked against the dialect's reach before
    // it becomes a whole number.
    double within(double v, const std::string& what, double reach = limits::reach) const
    {
        if (!(std::abs(v) <= reach))
            fail(what + " lies beyond the " + std::to_string(static_cast<int>(reach)) +
                 " mils the plot dialect holds");
        return v;
    }
    int whole(double v, const std::string& what) const { return static_cast<int>(std::lround(within(v, what))); }
    point within(point q, const std::string& what) const { return {within(q.x, what), within(q.y, what)}; }

    // Work for dots taken; a board that needs more than there is fails here.
    void spend(long work)
    {
        if (!budget_.spend(work))
            fail("the board's fills and exact shapes need more than " + std::to_string(limits::dot_work) +
                 " lines of dots");
    }
    void spend_on(const span_set& dots) { spend(static_cast<long>(dots.lines().size())); }

    // The aperture's exact dots, made at the first need.
    const span_set& shape_of(aperture& a)
    {
        if (!a.shape) {
            a.shape = a.make(budget_);
            spend(0);
            spend_on(*a.shape);
        }
        return *a.shape;
    }

    void apply(const command::format& f) { incremental_ = f.incremental; }
    void apply(const command::units& u) { to_mils_ = u.millimetres ? 1000.0 / 25.4 : 1000.0; }
    void apply(const command::define_macro& m) { macros_[m.name] = m.body; }
    void apply(const command::polarity& p) { clear_ = p.clear; }
    void apply(const command::left_out&) { ++board_.notes[note::image_parameter_left_out]; }
    void apply(const command::interpolation& i) { interpolation_ = i.mode; }
    void apply(const command::quadrant& q) { single_quadrant_ = q.single; }
    void apply(const command::coordinate_mode& m) { incremental_ = m.incremental; }
    void apply(const command::end_of_file&) {}
    void apply(const command::region& r)
    {
        if (r.begin) {
            region_ = true;
            contours_.clear();
            contour_.clear();
        } else {
            close_region();
        }
    }
    void apply(const command::select_aperture& s)
    {
        if (!apertures_.count(s.d_code))
            fail("aperture D" + std::to_string(s.d_code) + " is selected but never defined");
        current_d_ = s.d_code;
    }
    void apply(const command::operation& op)
    {
        if (op.d)
            operation_ = *op.d;
        if (!op.x && !op.y && !op.d)
            return;
        point target = current_;
        if (op.x)
            target.x = within((incremental_ ? current_.x : 0) + *op.x * to_mils_, "the coordinate X");
        if (op.y)
            target.y = within((incremental_ ? current_.y : 0) + *op.y * to_mils_, "the coordinate Y");
        // An arc's centre may lie off the plot, by no more than the plot is wide.
        operate(target, within(op.i.value_or(0) * to_mils_, "the arc offset I", 2 * limits::reach),
                within(op.j.value_or(0) * to_mils_, "the arc offset J", 2 * limits::reach));
    }

    void apply(const command::define_aperture& def)
    {
        const int d = def.d_code;
        const std::string& name = def.name;
        const std::vector<double>& p = def.parameters;
        if (!apertures_.count(d) && apertures_.size() >= limits::apertures)
            fail("more than " + std::to_string(limits::apertures) + " apertures defined");
        const std::string called = "aperture D" + std::to_string(d);
        auto at = [&](std::size_t k) { return k < p.size() ? within(p[k] * to_mils_, called + "'s size") : 0.0; };
        aperture a;
        if (name == "C") {
            const double diameter = at(0);
            a.dialect = dialect(dialect_aperture{'C', mils(diameter), mils(diameter), hole(at(1))});
            a.width = diameter;
            a.make = [diameter](dot_budget&) { return span_set::circle({0, 0}, diameter); };
        } else if (name == "R" || name == "O") {
            if (p.size() > 2)
                ++board_.notes[note::hole_left_out];
            const double w = at(0), h = at(1);
            a.dialect = dialect(dialect_aperture{name[0], mils(w), mils(h), 0});
            a.width = std::min(w, h);
            if (name == "R")
                a.make = [w, h](dot_budget&) { return span_set::polygon(rectangle(0, 0, w, h, 0)); };
            else
                a.make = [w, h](dot_budget&) { return oval(w, h); };
        } else if (name == "P") {
            ++board_.notes[note::polygon_made_round];
            const double diameter = at(0), turn = p.size() > 2 ? p[2] : 0;
            const double corners = p.size() > 1 ? p[1] : 3;
            if (corners != std::floor(corners) || corners < 3 || corners > 12)
                fail(called + " is a polygon of " + shown(corners) + " corners; it has 3 to 12");
            a.dialect = dialect(dialect_aperture{'C', mils(diameter), mils(diameter), 0});
            a.width = diameter;
            a.make = [diameter, n = static_cast<int>(corners), turn](dot_budget&) {
                return span_set::polygon(regular_polygon(0, 0, diameter, n, turn));
            };
        } else {
            auto m = macros_.find(name);
            if (m == macros_.end())
                fail(called + " uses the undefined macro " + shown(name));
            // Each definition evaluates the macro anew: what that reads is bounded.
            for (const auto& statement : m->second.statements)
                macro_text_left_ -= static_cast<long>(statement.text.size()) + 1;
            if (macro_text_left_ < 0)
                fail("the apertures' macros take more than " + std::to_string(limits::macro_text >> 20) +
                     " MB of statements to evaluate");
            std::vector<primitive> prims = evaluate(m->second, p);
            if (const std::string fault = primitive_fault(prims, to_mils_, limits::reach); !fault.empty())
                fail(called + ": " + fault);
            double diameter = 0;
            if (round_and_centred(prims, to_mils_, diameter)) {
                ++board_.notes[note::macro_made_round];
                a.dialect = dialect(dialect_aperture{'C', mils(diameter), mils(diameter), 0});
                a.width = diameter;
                a.make = [diameter](dot_budget&) { return span_set::circle({0, 0}, diameter); };
            } else {
                a.exact = true;
                a.make = [this, prims = std::move(prims), k = to_mils_](dot_budget& budget) {
                    int approximated = 0;
                    span_set dots = macro_shape(prims, k, approximated, budget);
                    board_.notes[note::macro_primitive_circle] += approximated;
                    return dots;
                };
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

    void apply(const command::step_and_repeat& sr)
    {
        flush_step_and_repeat();
        for (int count : {sr.x, sr.y})
            if (count > limits::repeats)
                fail("a step and repeat of " + std::to_string(count) + " copies; at most " +
                     std::to_string(limits::repeats) + " a direction");
        repeat_x_ = std::max(1, sr.x);
        repeat_y_ = std::max(1, sr.y);
        step_i_ = within(sr.i * to_mils_, "the step I", 2 * limits::reach);
        step_j_ = within(sr.j * to_mils_, "the step J", 2 * limits::reach);
        collecting_ = repeat_x_ > 1 || repeat_y_ > 1;
        repeat_line_ = line_;
    }

    void flush_step_and_repeat()
    {
        if (!collecting_)
            return;
        collecting_ = false;
        std::vector<object> block = std::move(block_);
        block_.clear();
        if (block.empty())
            return;
        line_ = repeat_line_;  // what the copies do wrong is told at the step and repeat
        const double copies = static_cast<double>(repeat_x_) * repeat_y_ * static_cast<double>(block.size());
        if (copies > static_cast<double>(limits::features))
            fail("a step and repeat of " + std::to_string(static_cast<long long>(copies)) + " objects; at most " +
                 std::to_string(limits::features));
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
        // The offsets are within twice the plot's width, so an arc has at
        // most a few thousand chords.
        int n = 1;
        if (r > chord_tolerance)
            n = std::max(1, static_cast<int>(std::ceil(sweep / (2 * std::acos(1 - chord_tolerance / r)))));
        ++board_.notes[note::arc_chords];
        const double a0 = std::atan2(from.y - centre.y, from.x - centre.x);
        std::vector<point> points;
        for (int s = 1; s < n; ++s) {
            const double a = a0 + (clockwise ? -1 : 1) * sweep * s / n;
            points.push_back(within(point{centre.x + r * std::cos(a), centre.y + r * std::sin(a)}, "an arc's chord"));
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
        if (o.what == object::kind::region) {
            for (const contour& c : o.contours)
                for (const point& q : c)
                    within(q, "a region's corner");
            span_set dots = span_set::fill(o.contours, &budget_);
            spend(0);
            if (o.clear)
                clear(dots);
            else
                board_.fills.add(dots);
            return;
        }
        const int ax = whole(o.a.x, "the coordinate X"), ay = whole(o.a.y, "the coordinate Y");
        const int bx = whole(o.b.x, "the coordinate X"), by = whole(o.b.y, "the coordinate Y");
        aperture& a = apertures_.at(o.d_code);
        if (a.exact && !a.dialect && o.what == object::kind::draw)
            exact_dialect(a);
        if (o.clear) {
            const span_set dots = o.what == object::kind::flash ? shape_of(a).shifted(ax, ay)
                                                                : stroke({o.a.x, o.a.y}, {o.b.x, o.b.y}, a.width);
            spend_on(dots);
            clear(dots);
            return;
        }
        if (o.what == object::kind::flash && a.exact) {
            const span_set& shape = shape_of(a);
            int x0, x1, y0, y1;
            if (shape.bounds(x0, x1, y0, y1))
                for (const point corner : {point{ax + x0 * 1.0, ay + y0 * 1.0}, point{ax + x1 * 1.0, ay + y1 * 1.0}})
                    within(corner, "the flash's dots");
            spend_on(shape);
            board_.fills.add(shape.shifted(ax, ay));
            ++board_.notes[note::macro_filled];
            return;
        }
        if (static_cast<long>(board_.flashes.size() + board_.draws.size()) >= limits::features)
            fail("more than " + std::to_string(limits::features) + " flashes and draws");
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
            ++board_.notes[note::clear_over_features];
    }

    void mark(int x0, int x1, int y0, int y1) { features_.mark(x0, x1, y0, y1); }
    bool marked(int x0, int x1, int y0, int y1) const { return features_.marked(x0, x1, y0, y1); }

    // An exact macro drawn: a round tool as wide as the narrower side of its dots.
    void exact_dialect(aperture& a)
    {
        int x0, x1, y0, y1;
        a.width = shape_of(a).bounds(x0, x1, y0, y1) ? std::max(1, std::min(x1 - x0, y1 - y0)) : 1;
        a.dialect = dialect(dialect_aperture{'C', mils(a.width), mils(a.width), 0});
    }

    parser parser_;
    int line_ = 1;
    board board_;
    std::map<std::string, macro> macros_;
    std::map<int, aperture> apertures_;
    std::map<dialect_aperture, int> dialect_index_;
    double to_mils_ = 1000.0;
    bool incremental_ = false;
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
    int repeat_line_ = 0;
    feature_map features_;
    dot_budget budget_{limits::dot_work};
    long macro_text_left_ = static_cast<long>(limits::macro_text);
};

}  // namespace

board read_rs274x(std::string_view text)
{
    if (text.size() > limits::input)
        throw import_error(0, "the file is larger than " + std::to_string(limits::input >> 20) + " MB");
    return interpreter(text).run();
}

}  // namespace importer
