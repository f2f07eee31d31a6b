#include "importer/board.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string_view>
#include <variant>

#include "apertures/aperture_table.h"
#include "importer/command_feed.h"
#include "importer/ordered_work.h"
#include "importer/plot_builder.h"
#include "importer/shapes.h"

namespace importer {

namespace {

constexpr double chord_tolerance = 0.5;  // mils an arc's chords may stray from it
using apertures::bitmap_limit;  // bytes of the largest aperture bitmap the plotter builds
// A stroke is always an odd number of dots; a width halfway between two of
// them is drawn as the wider.
constexpr bool even_widths_drawn_wider = true;

// One object, kept apart while a step and repeat or an aperture block
// collects it; `place` maps its coordinates (mils) into the file's plane.
struct object {
    enum class kind { flash, draw, region } what;
    bool clear;
    int d_code;
    point a, b;
    std::vector<contour> contours;
    transform load;  // turns, mirrors and scales the aperture about its origin
    transform place;
};

// What a D-code of the file stands for.
struct aperture {
    std::shared_ptr<const aperture_shape> shape;
    bool round = false;  // a circle, or a macro that is one
    double width = 0;    // mils, of the strokes it draws
    std::optional<std::vector<object>> block;  // an aperture block's objects
    std::optional<span_set> origin;            // its dots about the origin, made when first flashed exactly
};

// Within the plot's reach, rounded inline as the library's call would.
int mils(double v) { return std::max(1, std::abs(v) <= limits::reach ? nearest_mil(v) : static_cast<int>(std::lround(v))); }

// The dots whose middles lie within `size` about `centre`, as a fill takes
// them; at least the nearest one.
struct dot_run {
    int first, count;
};
dot_run covered(double centre, double size)
{
    const int first = static_cast<int>(std::ceil(centre - size / 2));
    const int count = static_cast<int>(std::ceil(centre + size / 2)) - first;
    return count >= 1 ? dot_run{first, count} : dot_run{nearest_mil(centre), 1};
}

// Where to flash dialect aperture `d` so that its stamp's middle lies
// nearest `middle`.
std::pair<int, int> stamp_place(const dialect_aperture& d, point middle)
{
    const point off = stamp_centre(d);
    return {nearest_mil(middle.x - off.x), nearest_mil(middle.y - off.y)};
}

// The round dialect aperture whose stroke comes nearest `width`: 4k + 1
// strokes itself, 4k + 3 needs size 4k + 2. The nearest size is kept when it
// strokes right.
int stroke_size(double width)
{
    const double below = std::max(1.0, 2 * std::floor((width - 1) / 2) + 1);
    const double miss_below = width - below, miss_above = below + 2 - width;
    const bool tie = std::abs(miss_below - miss_above) < 1e-3;
    const int s = static_cast<int>(below) + ((tie ? even_widths_drawn_wider : miss_above < miss_below) ? 2 : 0);
    if (stroked_width(mils(width)) == s)
        return mils(width);
    return s % 4 == 1 ? s : s - 1;
}

// A draw not along an axis: the round dialect aperture whose stroke along
// it comes nearest `width`, starting from `along_axes`, the size for a draw
// along an axis, which is kept on a tie; in `miss`, how far its stroke is
// from the width. For each half width h the ends may be moved by, the size
// tried is 2h + 1 where that moves them by h (h even), else 2h.
int oblique_stroke_size(double width, const oblique_draw& draw, int along_axes, double& miss)
{
    const int h0 = stroke_half(along_axes);
    int best = along_axes;
    const double miss_along_axes = std::abs(draw.stroked_width(h0) - width);
    miss = miss_along_axes;
    for (int h = std::max(0, h0 - 2); h <= h0 + 2; ++h) {
        const int n = h % 2 ? 2 * h : 2 * h + 1;
        const double m = h == h0 ? miss_along_axes : std::abs(draw.stroked_width(h) - width);
        if (m < miss - 1e-9)
            best = n, miss = m;
    }
    return best;
}

class interpreter {
public:
    interpreter(std::string_view text, dot_limit within, unsigned parsing_threads)
        : commands_(text, parsing_threads),
          budget_{within.lines},
          limit_(within.lines),
          builder_(board_, budget_),
          fills_(parsing_threads > 0)
    {
    }

    board run()
    {
        try {
            while (const typed_command* c = commands_.next()) {
                line_ = c->line;
                if (std::holds_alternative<command::end_of_file>(c->what))
                    break;  // whatever follows the end, padding included, is not read
                std::visit([this](const auto& what) { apply(what); }, c->what);
            }
            if (!blocks_.empty())
                fail("an aperture block without its end");
            flush_step_and_repeat();
        } catch (...) {
            fills_.wait();  // a fill's fault comes first: it was met earlier in the file
            throw;
        }
        fills_.wait();
        builder_.finish(negative_);
        spend(0);
        if (board_.flashes.empty() && board_.draws.empty() && board_.fills.empty())
            throw import_error(0, "the file draws nothing");
        return std::move(board_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw import_error(line_, what); }

    // A place or size in mils, checked against the dialect's reach before
    // it becomes a whole number. What it is called is a view, so that a
    // check that passes makes no string.
    double within(double v, std::string_view what, double reach = limits::reach) const
    {
        if (!(std::abs(v) <= reach)) [[unlikely]]
            beyond(what, reach);
        return v;
    }
    // Apart from the check, so that the check is made in place.
    [[noreturn, gnu::noinline]] void beyond(std::string_view what, double reach) const
    {
        fail(std::string(what) + " lies beyond the " + std::to_string(static_cast<int>(reach)) +
             " mils the plot dialect holds");
    }
    point within(point q, std::string_view what) const { return {within(q.x, what), within(q.y, what)}; }
    point on_plot(point q) const { return {within(q.x, "the coordinate X"), within(q.y, "the coordinate Y")}; }

    // Work for dots taken; a board that needs more than there is fails here,
    // once the fills given before are made.
    void spend(long work)
    {
        fills_.wait();
        spend_at(work, line_);
    }
    // The same for a fill made on line `line`, on the fills' thread.
    void spend_at(long work, int line)
    {
        if (!budget_.spend(work))
            throw import_error(line, "the board's fills and exact shapes need more than " + std::to_string(limit_) +
                                         " lines of dots");
    }
    span_set spent_on(span_set dots)
    {
        spend(static_cast<long>(dots.lines().size()));
        return dots;
    }

    void apply(const command::format& f) { incremental_ = f.incremental; }
    void apply(const command::units& u) { to_mils_ = u.millimetres ? 1000.0 / 25.4 : 1000.0; }
    void apply(const command::define_macro& m) { macros_[m.name] = m.body; }
    void apply(const command::polarity& p) { clear_ = p.clear; }
    void apply(const command::left_out&) { ++board_.notes[note::parameter_left_out]; }
    void apply(const command::interpolation& i) { interpolation_ = i.mode; }
    void apply(const command::quadrant& q) { single_quadrant_ = q.single; }
    void apply(const command::coordinate_mode& m) { incremental_ = m.incremental; }
    void apply(const command::end_of_file&) {}

    // The image parameters, each kept and the image's transform made anew.
    void apply(const command::axis_select& a) { swapped_ = a.swapped, image(); }
    void apply(const command::image_mirror& m) { mirror_a_ = m.a, mirror_b_ = m.b, image(); }
    void apply(const command::image_scale& s) { scale_a_ = s.a, scale_b_ = s.b, image(); }
    void apply(const command::image_offset& o) { offset_a_ = o.a * to_mils_, offset_b_ = o.b * to_mils_, image(); }
    void apply(const command::image_rotation& r) { rotation_ = r.degrees, image(); }
    void apply(const command::image_polarity& p) { negative_ = p.negative; }
    void image()
    {
        // The mirror acts on the file's A and B data, which the axis select
        // then puts on X and Y; scale and offset act on X and Y.
        transform t = transform::scaled(mirror_a_ ? -1 : 1, mirror_b_ ? -1 : 1);
        if (swapped_)
            t = transform{0, 1, 1, 0, 0, 0}.after(t);
        t = transform::scaled(scale_a_, scale_b_).after(t);
        t = transform::moved(offset_a_, offset_b_).after(t);
        image_ = transform::turned(rotation_).after(t);
    }

    // The load parameters, applied in the order mirror, turn, scale.
    void apply(const command::load_mirror& m) { load_mirror_x_ = m.x, load_mirror_y_ = m.y, load(); }
    void apply(const command::load_rotation& r) { load_rotation_ = r.degrees, load(); }
    void apply(const command::load_scaling& s) { load_scaling_ = s.factor, load(); }
    void load()
    {
        load_ = transform::scaled(load_scaling_, load_scaling_)
                    .after(transform::turned(load_rotation_))
                    .after(transform::scaled(load_mirror_x_ ? -1 : 1, load_mirror_y_ ? -1 : 1));
    }

    void apply(const command::aperture_block& b)
    {
        if (b.d_code) {
            blocks_.push_back({*b.d_code, {}});
            return;
        }
        if (blocks_.empty())
            fail("the end of an aperture block that was not begun");
        aperture a;
        a.block = std::move(blocks_.back().second);
        const int d = blocks_.back().first;
        blocks_.pop_back();
        apertures_[d] = std::move(a);
    }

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
        const std::vector<double>& p = def.parameters;
        if (!apertures_.count(def.d_code) && apertures_.size() >= limits::apertures)
            fail("more than " + std::to_string(limits::apertures) + " apertures defined");
        const std::string called = "aperture D" + std::to_string(def.d_code);
        auto at = [&](std::size_t k) { return k < p.size() ? within(p[k] * to_mils_, called + "'s size") : 0.0; };
        auto shape = std::make_shared<aperture_shape>();
        aperture a;
        if (def.name == "C") {
            shape->size1 = shape->size2 = a.width = at(0);
            shape->hole = at(1);
            a.round = true;
        } else if (def.name == "R" || def.name == "O") {
            shape->what = def.name == "R" ? aperture_shape::kind::rectangle : aperture_shape::kind::obround;
            shape->size1 = at(0);
            shape->size2 = at(1);
            shape->hole = at(2);
            a.width = std::min(at(0), at(1));
        } else if (def.name == "P") {
            const double corners = p.size() > 1 ? p[1] : 3;
            if (corners != std::floor(corners) || corners < 3 || corners > 12)
                fail(called + " is a polygon of " + shown(corners) + " corners; it has 3 to 12");
            shape->what = aperture_shape::kind::polygon;
            shape->size1 = a.width = at(0);
            shape->corners = static_cast<int>(corners);
            shape->rotation = p.size() > 2 ? p[2] : 0;
            shape->hole = at(3);
        } else {
            auto m = macros_.find(def.name);
            if (m == macros_.end())
                fail(called + " uses the undefined macro " + shown(def.name));
            // Each definition evaluates the macro anew: what that reads is bounded.
            for (const auto& statement : m->second.statements)
                macro_text_left_ -= static_cast<long>(statement.text.size()) + 1;
            if (macro_text_left_ < 0)
                fail("the apertures' macros take more than " + std::to_string(limits::macro_text >> 20) +
                     " MB of statements to evaluate");
            shape->primitives = evaluate(m->second, p);
            if (const std::string fault = primitive_fault(shape->primitives, to_mils_, limits::reach); !fault.empty())
                fail(called + ": " + fault);
            shape->to_mils = to_mils_;
            double diameter = 0;
            if (round_and_centred(shape->primitives, diameter)) {
                ++board_.notes[note::macro_made_round];
                shape->primitives.clear();
                shape->size1 = shape->size2 = a.width = diameter * to_mils_;
                a.round = true;
            } else {
                shape->what = aperture_shape::kind::macro;
                a.width = 0;  // made with its dots, if it ever draws
            }
        }
        a.shape = std::move(shape);
        apertures_[def.d_code] = std::move(a);
    }

    // An aperture's dots about the origin, made at the first need; unknown
    // primitives are counted then.
    const span_set& origin_dots(aperture& a)
    {
        if (!a.origin) {
            fills_.wait();
            int left_out = 0;
            a.origin = dots(*a.shape, {}, left_out, budget_);
            spend(0);
            board_.notes[note::primitive_left_out] += left_out;
        }
        return *a.origin;
    }

    // The dialect aperture that stamps `a` turned, mirrored and scaled by
    // `linear` within a dot, if there is one. Flashed at `*at`, a rectangle
    // is as wide and high as the dots its exact shape covers there, and
    // `*at` becomes the middle of those dots.
    std::optional<dialect_aperture> stamp(const aperture& a, const transform& linear, point* at = nullptr) const
    {
        const aperture_shape& s = *a.shape;
        bool swapped = false;
        if (!linear.right_angled(swapped))
            return std::nullopt;
        const double k = linear.scale();
        const double w = (swapped ? s.size2 : s.size1) * k, h = (swapped ? s.size1 : s.size2) * k;
        int n1 = mils(w), n2 = mils(h);
        if (at && s.what == aperture_shape::kind::rectangle) {
            const dot_run x = covered(at->x, w), y = covered(at->y, h);
            n1 = x.count, n2 = y.count;
            *at = {x.first + (n1 - 1) / 2.0, y.first + (n2 - 1) / 2.0};
        }
        if (static_cast<long>(n1) * n2 > bitmap_limit)
            return std::nullopt;
        if (s.what == aperture_shape::kind::circle) {
            if (s.hole <= 0)
                return dialect_aperture{'C', n1, n1, 0};
            // The plotter's hole is 2 * (size3 div 2) + 1 dots across, a dot less when size1 is even.
            const int n3 = mils(s.hole * k);
            const int drawn = 2 * (n3 / 2 - (n1 % 2 == 0 ? 1 : 0)) + 1;
            if (n3 <= 2 || std::abs(drawn - s.hole * k) > 1)
                return std::nullopt;
            return dialect_aperture{'C', n1, n1, n3};
        }
        if (s.hole > 0 || (s.what != aperture_shape::kind::rectangle && s.what != aperture_shape::kind::obround))
            return std::nullopt;
        return dialect_aperture{s.what == aperture_shape::kind::rectangle ? 'R' : 'O', n1, n2, 0};
    }

    // Features come in runs of one aperture: the last one found is looked at first.
    int dialect(const dialect_aperture& a)
    {
        if (last_dialect_ && last_dialect_->first == a)
            return last_dialect_->second;
        auto [it, added] = dialect_index_.try_emplace(a, static_cast<int>(board_.apertures.size()));
        if (added)
            board_.apertures.push_back(a);
        last_dialect_ = *it;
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
        const std::vector<object> block = std::move(block_);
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
                    o.place = transform::moved(i * step_i_, j * step_j_).after(o.place);
                    place(o);
                }
    }

    // The points of the path from current_ to `to`, arcs as chords; kept in
    // path_, whose room serves every draw.
    const std::vector<point>& path(point to, double i, double j)
    {
        path_.clear();
        if (interpolation_ == 1) {
            path_.push_back(to);
            return path_;
        }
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
        ++board_.notes[note::arc_chords];
        const double a0 = std::atan2(from.y - centre.y, from.x - centre.x);
        for (int s = 1; s < n; ++s) {
            const double a = a0 + (clockwise ? -1 : 1) * sweep * s / n;
            path_.push_back(within(point{centre.x + r * std::cos(a), centre.y + r * std::sin(a)}, "an arc's chord"));
        }
        path_.push_back(to);
        return path_;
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
            if (aperture_of(*current_d_).block)
                fail("a draw with the aperture block D" + std::to_string(*current_d_));
            point from = current_;
            for (const point& q : path(target, i, j)) {
                add({object::kind::draw, clear_, *current_d_, from, q, {}, load_, {}});
                from = q;
            }
        } else if (operation_ == 3) {
            if (!current_d_)
                fail("a flash before any aperture is selected");
            add({object::kind::flash, clear_, *current_d_, target, target, {}, load_, {}});
        } else if (operation_ != 2) {
            fail("unknown operation D" + std::to_string(operation_));
        }
        current_ = target;
    }

    void end_contour()
    {
        if (contour_.size() >= 3)
            contours_.push_back(std::move(contour_));
        contour_.clear();
    }

    void close_region()
    {
        end_contour();
        region_ = false;
        if (!contours_.empty())
            add({object::kind::region, clear_, 0, {}, {}, std::move(contours_), {}, {}});
        contours_.clear();
    }

    void add(object o)
    {
        if (!blocks_.empty())
            blocks_.back().second.push_back(std::move(o));
        else if (collecting_)
            block_.push_back(std::move(o));
        else
            place(o);
    }

    // An object into the board: stamped by the dialect where it can be,
    // else as dots; clear objects always as dots, cutting what lies below.
    void place(const object& o)
    {
        if (++placed_ > limits::features)
            fail("more than " + std::to_string(limits::features) + " flashes and draws");
        const transform to_board = image_.after(o.place);
        if (o.what == object::kind::region) {
            // Moved, the contours are copied: the object's own serve the other copies of a step and repeat.
            const bool moved = !to_board.linear_identity() || to_board.dx != 0 || to_board.dy != 0;
            std::vector<contour> placed;
            if (moved)
                placed = o.contours;
            for (contour& c : placed)
                for (point& q : c)
                    q = to_board.at(q);
            const std::vector<contour>& contours = moved ? placed : o.contours;
            for (const contour& c : contours)
                for (const point& q : c)
                    within(q, "a region's corner");
            if (!o.clear) {  // straight into the board's dots, made while the file is read on
                std::size_t holds = 0;
                for (const contour& c : contours)
                    holds += sizeof c + c.size() * sizeof(point);
                fills_.give(
                    [this, line = line_, mine = moved ? std::move(placed) : o.contours] {
                        builder_.add_fill(mine);
                        spend_at(0, line);
                    },
                    holds);
                return;
            }
            fills_.wait();
            span_set dots = span_set::fill(contours, &budget_);
            spend(0);
            put(true, std::move(dots));
            return;
        }
        aperture& a = aperture_of(o.d_code);
        if (a.block) {  // each object of the block, turned with the load about the flash, polarity flipped by clear
            const transform about = transform::moved(o.a.x, o.a.y).after(o.load);
            for (object inner : *a.block) {
                inner.clear = inner.clear != o.clear;
                inner.place = o.place.after(about).after(inner.place);
                place(inner);
            }
            return;
        }
        const transform linear = to_board.linear().after(o.load);
        if (o.what == object::kind::flash) {
            const point at = on_plot(to_board.at(o.a));
            const double reach = radius(a) * linear.scale();
            within(point{std::abs(at.x) + reach, std::abs(at.y) + reach}, "the flash's dots");
            const transform shape_at = transform::moved(at.x, at.y).after(linear);
            point middle = at;  // of the dots the stamp is to set
            const std::optional<dialect_aperture> d = o.clear || negative_ ? std::nullopt : stamp(a, linear, &middle);
            if (d) {
                const auto [x, y] = stamp_place(*d, middle);
                builder_.flash(dialect(*d), x, y, static_cast<int>(std::ceil(reach)) + 2, a.shape, shape_at);
                return;
            }
            put(o.clear, spent_on(exact_flash(a, at, shape_at)));
            if (!o.clear)
                ++board_.notes[note::flash_filled];
            return;
        }
        const point from = on_plot(to_board.at(o.a)), to = on_plot(to_board.at(o.b));
        if (!a.round && !o.clear && !negative_ && a.shape->what != aperture_shape::kind::polygon &&
            a.shape->what != aperture_shape::kind::macro) {
            if (const std::optional<dialect_aperture> d = stamp(a, linear)) {  // stroked as wide as its first size
                builder_.draw(dialect(*d), from, to, d->size1);
                return;
            }
        }
        // Unturned and unscaled, as nearly every draw is, the scale is 1 without a root.
        const double width = within(stroke_width(a) * (linear.linear_identity() ? 1 : linear.scale()), "the draw's width");
        if (width != last_width_)  // draws come in runs of one width
            last_width_ = width, last_stroke_size_ = stroke_size(width);
        int n = last_stroke_size_;
        // Off the axes the plotter's stroke widths lie up to three dots
        // apart; where none comes within a dot the draw is filled exactly.
        bool beyond_a_dot = false;
        if (const int dx = nearest_mil(to.x) - nearest_mil(from.x), dy = nearest_mil(to.y) - nearest_mil(from.y);
            dx != 0 && dy != 0) {
            const oblique_choice& c = oblique(width, dx, dy, n);
            n = c.size;
            beyond_a_dot = c.miss > 1;
        }
        if (o.clear || negative_ || beyond_a_dot || static_cast<long>(n) * n > bitmap_limit) {
            // A stroke is charged three times the lines it comes to, as when
            // its band and its two circles were made apart, so that the
            // limits stay where they were.
            if (!o.clear) {  // straight into the board's dots, made while the file is read on
                fills_.give([this, line = line_, from, to, width] {
                    spend_at(3 * builder_.add_stroke(from, to, width), line);
                });
                ++board_.notes[note::draw_filled];
                return;
            }
            span_set dots = stroke(from, to, width);
            spend(2 * static_cast<long>(dots.lines().size()));
            put(true, spent_on(std::move(dots)));
            return;
        }
        if (n != mils(width))
            ++board_.notes[note::draw_width_adjusted];
        builder_.draw(dialect({'C', n, n, 0}), from, to, width);
    }

    // The size an oblique draw of `width` along (dx, dy) is given, and its
    // miss, from oblique_stroke_size; `along_axes` is the size for `width`
    // along an axis. Remembered, as a board's tracks repeat a few widths and
    // directions, and working one out takes a square root and ten roundings.
    struct oblique_choice {
        bool known = false;
        double width;
        int dx, dy;
        int size;
        double miss;
    };
    const oblique_choice& oblique(double width, int dx, int dy, int along_axes)
    {
        // Through a signed whole number: a width may be negative (a circle
        // defined so), and a negative double made unsigned is undefined.
        const unsigned key = static_cast<unsigned>(dx) * 31u + static_cast<unsigned>(dy) * 17u +
                             static_cast<unsigned>(static_cast<long long>(width * 8));
        oblique_choice& c = oblique_chosen_[key % oblique_chosen_.size()];
        if (!c.known || c.width != width || c.dx != dx || c.dy != dy) {
            double miss = 0;
            const int size = oblique_stroke_size(width, oblique_draw(dx, dy), along_axes, miss);
            c = {true, width, dx, dy, size, miss};
        }
        return c;
    }

    // The aperture of a defined D-code. Features come in runs of one, so
    // the last one found is looked at first; a definition again replaces
    // what its entry holds, so the entry found stays its.
    aperture& aperture_of(int d)
    {
        if (!last_aperture_ || last_d_code_ != d) {
            last_aperture_ = &apertures_.at(d);
            last_d_code_ = d;
        }
        return *last_aperture_;
    }

    // How far an aperture's dots may reach from its origin, in its own mils.
    double radius(aperture& a)
    {
        const aperture_shape& s = *a.shape;
        if (s.what == aperture_shape::kind::macro) {
            int x0, x1, y0, y1;
            if (!origin_dots(a).bounds(x0, x1, y0, y1))
                return 0;
            return std::hypot(std::max(std::abs(x0), std::abs(x1)) + 1.0, std::max(std::abs(y0), std::abs(y1)) + 1.0);
        }
        return s.what == aperture_shape::kind::circle || s.what == aperture_shape::kind::polygon
                   ? s.size1 / 2
                   : std::hypot(s.size1, s.size2) / 2;
    }

    // The width an aperture draws with: a macro's, the narrower side of its dots.
    double stroke_width(aperture& a)
    {
        if (a.shape->what == aperture_shape::kind::macro && a.width == 0) {
            int x0, x1, y0, y1;
            a.width = origin_dots(a).bounds(x0, x1, y0, y1) ? std::max(1, std::min(x1 - x0, y1 - y0)) : 1;
        }
        return a.width;
    }

    // Unturned and unscaled, the dots about the origin moved to the flash's mil.
    span_set exact_flash(aperture& a, point at, const transform& shape_at)
    {
        if (!shape_at.linear_identity()) {
            fills_.wait();
            int left_out = 0;
            span_set placed = dots(*a.shape, shape_at, left_out, budget_);
            spend(0);
            return placed;
        }
        return origin_dots(a).shifted(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
    }

    void put(bool clear, span_set dots)
    {
        fills_.wait();
        if (clear)
            builder_.cut(dots);
        else
            builder_.add(std::move(dots));
        spend(0);
    }

    command_feed commands_;
    int line_ = 1;
    board board_;
    dot_budget budget_;
    long limit_;  // what budget_ started with
    plot_builder builder_;
    // Regions and exact strokes filled on a thread of their own while the
    // file is read on: budget_, board_.fills and the builder's filling are
    // that thread's while it has fills, the reader's after fills_.wait().
    ordered_work fills_;
    std::map<std::string, macro> macros_;
    std::map<int, aperture> apertures_;  // never erased from
    aperture* last_aperture_ = nullptr;   // in apertures_, of last_d_code_
    int last_d_code_ = 0;
    std::map<dialect_aperture, int> dialect_index_;
    std::optional<std::pair<dialect_aperture, int>> last_dialect_;
    double to_mils_ = 1000.0;
    bool incremental_ = false;
    point current_{0, 0};
    std::optional<int> current_d_;
    int operation_ = 2, interpolation_ = 1;
    bool single_quadrant_ = true, region_ = false, clear_ = false;
    std::vector<contour> contours_;
    contour contour_;
    std::vector<point> path_;
    bool collecting_ = false;
    std::vector<object> block_;
    int repeat_x_ = 1, repeat_y_ = 1;
    double step_i_ = 0, step_j_ = 0;
    std::vector<std::pair<int, std::vector<object>>> blocks_;  // aperture blocks being defined, innermost last
    bool swapped_ = false, mirror_a_ = false, mirror_b_ = false, negative_ = false;
    double scale_a_ = 1, scale_b_ = 1, offset_a_ = 0, offset_b_ = 0;
    int rotation_ = 0;
    transform image_;
    bool load_mirror_x_ = false, load_mirror_y_ = false;
    double load_rotation_ = 0, load_scaling_ = 1;
    transform load_;
    int repeat_line_ = 0;
    long placed_ = 0;
    long macro_text_left_ = static_cast<long>(limits::macro_text);
    std::array<oblique_choice, 256> oblique_chosen_{};
    double last_width_ = -1;  // of the last round draw, and the size its stroke was given
    int last_stroke_size_ = 0;
};

}  // namespace

board read_rs274x(std::string_view text, dot_limit within, unsigned threads)
{
    if (text.size() > limits::input)
        throw import_error(0, "the file is larger than " + std::to_string(limits::input >> 20) + " MB");
    // Threads of their own parse ahead where the text is long enough to pay
    // for starting them; a few keep ahead of the interpreter.
    constexpr std::size_t worth_threads = 128 << 10;
    const unsigned parsing = threads > 1 && text.size() >= worth_threads ? std::min(threads - 1, 3u) : 0;
    return interpreter(text, within, parsing).run();
}

}  // namespace importer
