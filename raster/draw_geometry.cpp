#include "raster/draw_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace raster {

std::int16_t edge_x_at(std::int16_t xa, std::int16_t ya, std::int16_t xb, std::int16_t yb, std::int16_t y)
{
    if (ya == yb)
        return xa;
    double t = static_cast<double>(ya - y) / static_cast<double>(ya - yb);
    return static_cast<std::int16_t>(xa + round_even(t * static_cast<double>(xb - xa)));
}

namespace {

struct turn {
    double c, s;  // the cosine and sine of a draw's angle
};

// The angle is read back through a volatile so that the compiler makes the
// one library call for both, on the angle as it stands, for every angle:
// it neither works out those of a constant itself nor takes a cosine of the
// angle's negation for that of the angle.
turn turn_of(double angle)
{
    volatile double held = angle;
    const double a = held;
    return {std::cos(a), std::sin(a)};
}

}  // namespace

// Two of three draws are along X or along Y, and need no library call: one
// along X takes the turn asked once, and one along Y has the angle -0 or 0
// (atan of a zero is that zero), of cosine 1 and sine the same zero, which
// then vanishes in y plus or minus h times it.
draw_geometry geometry_of(const draw_ends& draw, int x_offset)
{
    draw_geometry g{};
    const double h = round_even(draw.width / 2.0);
    static const turn flat = turn_of(std::atan(10000.0));  // of every draw along X
    turn t{1.0, 0.0};
    if (draw.y1 == draw.y2)
        t = flat;
    else if (draw.x1 != draw.x2)
        t = turn_of(-std::atan(static_cast<double>(draw.x1 - draw.x2) / static_cast<double>(draw.y1 - draw.y2)));
    const auto [c, s] = t;
    const int rx1 = draw.x1 - x_offset, rx2 = draw.x2 - x_offset;
    g.k = {{
        {round_even(rx1 - h * c), round_even(draw.y1 - h * s)},
        {round_even(rx1 + h * c), round_even(draw.y1 + h * s)},
        {round_even(rx2 + h * c), round_even(draw.y2 + h * s)},
        {round_even(rx2 - h * c), round_even(draw.y2 - h * s)},
    }};
    // Bubble sort, greatest Y first, swapping only on a strictly greater Y.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < g.k.size(); ++i)
            if (g.k[i + 1].y > g.k[i].y) {
                std::swap(g.k[i], g.k[i + 1]);
                swapped = true;
            }
    }
    g.axis_parallel = draw.x1 == draw.x2 || draw.y1 == draw.y2;
    if (g.axis_parallel)
        return g;
    const corner c1 = g.k[0], c2 = g.k[1], c3 = g.k[2], c4 = g.k[3];
    g.i_x = edge_x_at(c1.x, c1.y, c3.x, c3.y, c2.y);
    g.j_x = edge_x_at(c2.x, c2.y, c4.x, c4.y, c3.y);
    g.corner2_left = c2.x < c1.x;
    return g;
}

void slab_walker::edge::start(int x0, int x1, int dy)
{
    x = x0;
    sx = x0 < x1 ? 1 : -1;
    const int dx = std::abs(x1 - x0);
    x_major = dx > dy;
    if (x_major) {
        diagonal = 2 * (dy - dx);
        straight = 2 * dy;
        error = 2 * dy - dx;
        if (dy > 0) {
            run = (dx - dy) / dy;
            longer = 2 * (dx - dy) - 2 * dy * run + 2 * dy - 2 * dx;
        }
    } else {
        diagonal = 2 * (dx - dy);
        straight = 2 * dx;
        error = 2 * dx - dy;
    }
}

void slab_walker::edge::step_to_next_line(int& y, int sy)
{
    const int from = y;
    while (y == from) {
        if (x_major) {
            if (error >= 0) {
                y += sy;
                error += diagonal;
            } else {
                error += straight;
            }
            x += sx;
        } else {
            if (error >= 0) {
                x += sx;
                error += diagonal;
            } else {
                error += straight;
            }
            y += sy;
        }
    }
}

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)  // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

// The error stays within [2 minor - 2 major, 2 minor) all along the walk,
// which fixes how many minor steps any number of major steps takes.
void slab_walker::edge::jump(int lines)
{
    const std::int64_t j = lines;
    if (x_major) {
        const std::int64_t two_dy = straight, two_dx = straight - diagonal;
        // Column steps until the j-th line step.
        const std::int64_t need = two_dx * (j - 1) - error;
        const std::int64_t n = 1 + (need > 0 ? (need + two_dy - 1) / two_dy : 0);
        x += static_cast<int>(sx * n);
        error += static_cast<int>(two_dy * n - two_dx * j);
        on_line_step = true;
    } else {
        const std::int64_t two_dx = straight, two_dy = straight - diagonal;
        const std::int64_t m = floor_div(error + two_dx * (j - 1), two_dy) + 1;  // column steps
        x += static_cast<int>(sx * m);
        error += static_cast<int>(two_dx * j - two_dy * m);
    }
}

slab_walker::slab_walker(const slab_edges& e)
{
    // Start and end columns are ordered apart, so edge A runs between the
    // two left ends.
    int xa0 = e.xa0, xb0 = e.xb0, xa1 = e.xa1, xb1 = e.xb1;
    if (xa1 > xb1)
        std::swap(xa1, xb1);
    if (xa0 > xb0)
        std::swap(xa0, xb0);
    done_ = false;
    y_ = e.ya0;
    end_y_ = e.ya1;
    sy_ = e.ya0 < e.ya1 ? 1 : -1;
    const int dy = std::abs(e.ya1 - e.ya0);
    a_.start(xa0, xa1, dy);
    b_.start(xb0, xb1, dy);
}

void slab_walker::advance()
{
    if (y_ == end_y_) {
        done_ = true;
        return;
    }
    const int from = y_;
    a_.step_to_next_line(y_, sy_);
    y_ = from;
    b_.step_to_next_line(y_, sy_);
}

void slab_walker::skip_to(int y)
{
    if (done_ || (y - y_) * sy_ <= 0)
        return;
    if ((end_y_ - y) * sy_ < 0) {
        done_ = true;
        return;
    }
    const int lines = (y - y_) * sy_;
    a_.jump(lines);
    b_.jump(lines);
    y_ = y;
}

#ifdef __SSE2__

namespace {

// An edge's walk from a line step on is a remainder that grows by a fixed
// step a line and wraps at a modulus: a steep edge moves a column each time
// it wraps, a flat one one column fewer than its longer run. Four lines
// apart, it grows by four steps, less the whole wraps those make, and wraps
// at most once more; so four lines a line apart, each its own lane, step
// four lines at a time with no chain from one line to the next.
class four_lanes {
public:
    // The lanes of lines 0 to 3 from an edge's line step.
    template <bool flat, class Edge>
    static four_lanes of(const Edge& e)
    {
        four_lanes l;
        int modulus, step, base_x, carry_x;
        if constexpr (flat) {
            const int rest = (e.straight - e.diagonal) - e.straight * (1 + e.run);  // within [0, 2 dy)
            modulus = e.straight;
            step = e.straight - rest;
            l.offset_ = e.longer - rest;
            base_x = e.sx * (2 + e.run) * 4;
            carry_x = -e.sx;
        } else {
            modulus = e.straight - e.diagonal;
            step = e.straight;
            l.offset_ = e.diagonal;
            base_x = 0;
            carry_x = e.sx;
        }
        const int wraps = 4 * step / modulus, growth = 4 * step % modulus;
        // The lanes' lines stepped to one by one, in scalars: an array of
        // edges would be read back in wide loads from narrow stores.
        Edge on = e;
        const int x0 = on.x, error0 = on.error;
        on.template next_line<flat>();
        const int x1 = on.x, error1 = on.error;
        on.template next_line<flat>();
        const int x2 = on.x, error2 = on.error;
        on.template next_line<flat>();
        l.columns_ = _mm_setr_epi32(x0, x1, x2, on.x);
        l.remainder_ = _mm_sub_epi32(_mm_setr_epi32(error0, error1, error2, on.error), _mm_set1_epi32(l.offset_));
        l.growth_ = _mm_set1_epi32(growth);
        l.modulus_ = _mm_set1_epi32(modulus);
        l.below_ = _mm_set1_epi32(modulus - 1);
        l.base_ = _mm_set1_epi32(base_x + carry_x * wraps);
        l.carry_ = _mm_set1_epi32(carry_x);
        return l;
    }
    // Lines line to line + 3 into out[-line] down to out[-line - 3], then
    // on four lines.
    void take(int* out, int line)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out - line - 3), _mm_shuffle_epi32(columns_, _MM_SHUFFLE(0, 1, 2, 3)));
        const __m128i grown = _mm_add_epi32(remainder_, growth_);
        const __m128i wrapped = _mm_cmpgt_epi32(grown, below_);
        remainder_ = _mm_sub_epi32(grown, _mm_and_si128(wrapped, modulus_));
        columns_ = _mm_add_epi32(_mm_add_epi32(columns_, base_), _mm_and_si128(wrapped, carry_));
    }
    // The edge on the line of lane 0.
    template <class Edge>
    void leave(Edge& e) const
    {
        e.x = _mm_cvtsi128_si32(columns_);
        e.error = _mm_cvtsi128_si32(remainder_) + offset_;
    }

private:
    __m128i columns_, remainder_, growth_, modulus_, below_, base_, carry_;
    int offset_;  // the error less the remainder
};

}  // namespace

#endif

// The first step may be a flat edge's first line step, counted from
// wherever its error stands; every later one is from a line step. The edges
// are stepped in locals, which stay in registers while the columns are
// stored, and both in one loop, so that their chains overlap; a long walk
// goes four lines at a time first.
template <bool a_flat, bool b_flat>
int slab_walker::take_columns_as(int lines, int* xa, int* xb)
{
    if (done_ || lines <= 0)
        return 0;
    const int left = (end_y_ - y_) * sy_ + 1;
    const int n = std::min(lines, left);
    xa[0] = a_.x;
    xb[0] = b_.x;
    if (left == 1) {
        done_ = true;
        return 1;
    }
    a_.count_to_next_line();
    b_.count_to_next_line();
    edge a = a_, b = b_;
    // Lines 1 to stepped - 1 are each followed by a step; the slab's last
    // line, when it is among them, by none.
    const int stepped = std::min(n, left - 1);
    int i = 1;
#ifdef __SSE2__
    if (stepped - i >= 8) {  // both edges in one loop, so that their chains overlap
        four_lanes lanes_a = four_lanes::of<a_flat>(a), lanes_b = four_lanes::of<b_flat>(b);
        for (; i + 4 <= stepped; i += 4) {
            lanes_a.take(xa, i);
            lanes_b.take(xb, i);
        }
        lanes_a.leave(a);
        lanes_b.leave(b);
    }
#endif
    for (; i < stepped; ++i) {
        xa[-i] = a.x;
        xb[-i] = b.x;
        a.next_line<a_flat>();
        b.next_line<b_flat>();
    }
    if (n == left) {
        xa[-stepped] = a.x;
        xb[-stepped] = b.x;
    }
    // Only what a step changes is written back, field by field: the edges
    // copied whole were put together from narrow stores and read back wide.
    a_.x = a.x;
    a_.error = a.error;
    b_.x = b.x;
    b_.error = b.error;
    done_ = n == left;
    y_ += sy_ * (done_ ? n - 1 : n);
    return n;
}

int slab_walker::take_columns(int lines, int* xa, int* xb)
{
    if (a_.x_major)
        return b_.x_major ? take_columns_as<true, true>(lines, xa, xb) : take_columns_as<true, false>(lines, xa, xb);
    return b_.x_major ? take_columns_as<false, true>(lines, xa, xb) : take_columns_as<false, false>(lines, xa, xb);
}

}  // namespace raster
