#include "gerber/lexed_chunk.h"

namespace gerber {

using apertures::end_of_file_byte;
using apertures::line_cursor;

namespace {

// A record's first word: the kind in its low bits; for a line of numbers,
// how many follow and what came after each (two bits apiece); for a run of
// lines that do nothing, how many; for a line left to the reader's code,
// its length, then its place in the chunk in the next word.
enum line_kind : std::uint32_t { nothing, dcode, x, y, by_reader };
constexpr std::uint32_t kind_bits = 7, count_shift = 3, after_shift = 8, size_shift = 8;

enum after_kind : std::uint32_t { other, letter_d, letter_y };
constexpr std::uint8_t after_letter[] = {0, 'D', 'Y', 0};

std::uint32_t after_of(std::uint8_t ch) { return is(ch, 'D') ? letter_d : is(ch, 'Y') ? letter_y : other; }

std::int32_t word(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

// The numbers of a lexed line, given as getnum gave them.
struct lexed_numbers {
    const std::int32_t* at;
    std::uint32_t afters;
    std::int32_t next(std::uint8_t& ch)
    {
        ch = after_letter[afters & 3];
        afters >>= 2;
        return *at++;
    }
};

// Every number x_line, y_line or dcode_line could read from the line: they
// stop early only on what the state says, and reading on has no effect
// unless a number starts with no digit, when `odd` is set.
struct line_lexer {
    line_cursor& rest;
    std::int32_t numbers[4];
    std::uint32_t count = 0, afters = 0;
    bool odd = false;

    void take(std::uint8_t& ch)
    {
        numbers[count] = apertures::read_number(rest, ch, [this](std::uint8_t) { odd = true; });
        afters |= after_of(ch) << (2 * count);
        ++count;
    }
    std::uint32_t lex(std::uint8_t first)
    {
        std::uint8_t ch = 0;
        if (is(first, 'D')) {
            take(ch);
            return dcode;
        }
        take(ch);
        if (is(first, 'Y')) {
            if (is(ch, 'D'))
                take(ch);
            return y;
        }
        if (is(ch, 'D'))
            take(ch);
        if (is(ch, 'Y')) {
            take(ch);
            if (is(ch, 'D'))
                take(ch);
        }
        return x;
    }
};

class chunk_lexer {
public:
    explicit chunk_lexer(lexed_chunk& chunk) : chunk_(chunk), words_(chunk.words) {}

    void line(const std::uint8_t* first, const std::uint8_t* end, std::uint8_t end_byte)
    {
        line_cursor rest({first, end, end_byte});
        const std::uint8_t ch = rest.read_char();
        if (!is(ch, 'D') && !is(ch, 'X') && !is(ch, 'Y')) {
            if (ch == '*' || ch == '%' || is(ch, 'S') || is(ch, 'G'))
                by_reader_code(first, end);
            else
                does_nothing();
            return;
        }
        line_lexer lexer{rest, {}};
        const std::uint32_t kind = lexer.lex(ch);
        if (lexer.odd) {
            by_reader_code(first, end);
            return;
        }
        run_ = no_run;
        words_.push_back(word(kind | lexer.count << count_shift | lexer.afters << after_shift));
        words_.insert(words_.end(), lexer.numbers, lexer.numbers + lexer.count);
    }

private:
    static constexpr std::size_t no_run = ~std::size_t{0};

    void does_nothing()
    {
        if (run_ != no_run) {
            words_[run_] = word(static_cast<std::uint32_t>(words_[run_]) + (1u << size_shift));
            return;
        }
        run_ = words_.size();
        words_.push_back(word(nothing | 1u << size_shift));
    }
    void by_reader_code(const std::uint8_t* first, const std::uint8_t* end)
    {
        run_ = no_run;
        words_.push_back(word(by_reader | static_cast<std::uint32_t>(end - first) << size_shift));
        words_.push_back(word(static_cast<std::uint32_t>(first - chunk_.bytes.get())));
    }

    lexed_chunk& chunk_;
    std::vector<std::int32_t>& words_;
    std::size_t run_ = no_run;  // the record of the run of lines that do nothing the last line joined
};

// The lines as the reader takes them: a byte 26 where a line would start
// ends the file; one inside a line ends the line and the file.
void lex_lines(lexed_chunk& chunk)
{
    chunk.words.clear();
    chunk.ends_file = false;
    if (chunk.long_line)
        return;
    chunk_lexer lexer(chunk);
    const std::uint8_t* at = chunk.bytes.get();
    const std::uint8_t* const end = at + chunk.length;
    while (at != end) {
        if (*at == end_of_file_byte) {
            chunk.ends_file = true;
            return;
        }
        const std::uint8_t* const line_end = apertures::find_line_end(at, end);
        if (line_end == end) {  // the file's last line, without a line end
            lexer.line(at, line_end, end_of_file_byte);
            return;
        }
        const std::uint8_t end_byte = *line_end;
        lexer.line(at, line_end, end_byte);
        if (end_byte == end_of_file_byte) {
            chunk.ends_file = true;
            return;
        }
        at = line_end + 1;
        if (end_byte == '\r' && at != end && *at == '\n')
            ++at;
    }
}

// The reader's state as the lexing thread follows it.
struct followed_state {
    std::int32_t line = 1;  // only what a line would say reads it, and such a line is the head's
    std::int16_t x_fmt_rt = 0, y_fmt_rt = 0;
    followed cur_x, cur_y, prev_x, prev_y, cur_dcode;
};

constexpr followed followed_state::*followed_fields[] = {&followed_state::cur_x, &followed_state::cur_y,
                                                          &followed_state::prev_x, &followed_state::prev_y,
                                                          &followed_state::cur_dcode};
constexpr followed made_lines::*made_fields[] = {&made_lines::cur_x, &made_lines::cur_y, &made_lines::prev_x,
                                                  &made_lines::prev_y, &made_lines::cur_dcode};
constexpr std::int16_t reader_state::*reader_fields[] = {&reader_state::cur_x, &reader_state::cur_y,
                                                          &reader_state::prev_x, &reader_state::prev_y,
                                                          &reader_state::cur_dcode};

// Every field from here on holds what it held here.
void follow_from_here(followed_state& s)
{
    for (unsigned f = 0; f < std::size(followed_fields); ++f)
        s.*followed_fields[f] = followed::held(f);
}

// The flashes and draws of lines that read only what the chunk's lines set
// and say nothing; `head` once a line does otherwise.
struct feature_maker {
    std::vector<usable_feature>& made;
    bool head = false;

    apertures::aperture_rec* usable(followed d_code)
    {
        apertures::aperture_rec* aperture = d_code.set() ? apertures::usable_aperture(d_code.value()) : nullptr;
        head |= !aperture;  // unknown, or said to be undefined
        return aperture;
    }
    void flash(followed x, followed y, followed d_code)
    {
        if (!x.set() || !y.set())
            head = true;
        else if (apertures::aperture_rec* aperture = usable(d_code))
            made.push_back({x.value(), y.value(), 0, 0, aperture, false});
    }
    void draw(followed x1, followed y1, followed x2, followed y2, followed d_code)
    {
        if (!x1.set() || !y1.set() || !x2.set() || !y2.set())
            head = true;
        else if (apertures::aperture_rec* aperture = usable(d_code))
            made.push_back({x1.value(), y1.value(), x2.value(), y2.value(), aperture, true});
    }
    template <class... Parts>
    void say(const Parts&...)
    {
        head = true;
    }
};

// A record's line of numbers, through the line actions.
template <class State, class Effects>
void act_on_numbers(std::uint32_t head, const std::int32_t* numbers, State& s, Effects& fx)
{
    lexed_numbers in{numbers, (head >> after_shift) & 0xff};
    const std::uint32_t kind = head & kind_bits;
    if (kind == dcode)
        dcode_line(in, s, fx);
    else if (kind == x)
        x_line(in, s, fx);
    else
        y_line(in, s, fx);
}

std::size_t numbers_of(std::uint32_t head) { return (head >> count_shift) & 7; }

// The lines after the head, followed from the chunk's start, or from after
// the last line left to the reader's code, whose effect is not followed.
void make_features(lexed_chunk& chunk, std::int16_t x_fmt_rt, std::int16_t y_fmt_rt)
{
    made_lines& m = chunk.made;
    m.features.clear();
    m.followed_from = m.head_words = 0;
    m.lines = 0;
    m.x_fmt_rt = x_fmt_rt;
    m.y_fmt_rt = y_fmt_rt;
    followed_state s;
    s.x_fmt_rt = x_fmt_rt;
    s.y_fmt_rt = y_fmt_rt;
    follow_from_here(s);
    feature_maker fx{m.features};
    const std::int32_t* const first = chunk.words.data();
    const std::int32_t* const end = first + chunk.words.size();
    for (const std::int32_t* w = first; w != end;) {
        const auto head = static_cast<std::uint32_t>(*w++);
        const std::uint32_t kind = head & kind_bits;
        if (kind == nothing) {
            m.lines += static_cast<std::int32_t>(head >> size_shift);
            continue;
        }
        if (kind == by_reader) {
            ++w;
            follow_from_here(s);
            m.followed_from = static_cast<std::size_t>(w - first);
            fx.head = true;
        } else {
            act_on_numbers(head, w, s, fx);
            w += numbers_of(head);
            ++m.lines;
        }
        if (fx.head) {
            fx.head = false;
            m.head_words = static_cast<std::size_t>(w - first);
            m.lines = 0;
            m.features.clear();
        }
    }
    for (std::size_t f = 0; f < std::size(made_fields); ++f)
        m.*made_fields[f] = s.*followed_fields[f];
}

// Words `from` to `to` of the chunk applied as reading their lines would.
void apply_words(const lexed_chunk& chunk, std::size_t from, std::size_t to, reader_state& s)
{
    const std::uint8_t* const bytes = chunk.bytes.get();
    const std::int32_t* w = chunk.words.data() + from;
    const std::int32_t* const end = chunk.words.data() + to;
    to_lists fx;
    while (w != end) {
        const auto head = static_cast<std::uint32_t>(*w++);
        const std::uint32_t kind = head & kind_bits;
        if (kind == nothing) {
            s.line += static_cast<std::int32_t>(head >> size_shift);
            continue;
        }
        if (kind == by_reader) {
            const std::size_t first = static_cast<std::uint32_t>(*w++), last = first + (head >> size_shift);
            line_cursor rest({bytes + first, bytes + last, last == chunk.length ? end_of_file_byte : bytes[last]});
            act_on_line(rest, s, rest.read_char());
        } else {
            act_on_numbers(head, w, s, fx);
            w += numbers_of(head);
        }
        ++s.line;
    }
}

// Whether numbers with digits right of the point `a` and `b` scale alike.
bool scale_alike(std::int16_t a, std::int16_t b) { return line_actions::scaling_of(a) == line_actions::scaling_of(b); }

}  // namespace

void lex(lexed_chunk& chunk, std::int16_t x_fmt_rt, std::int16_t y_fmt_rt)
{
    lex_lines(chunk);
    make_features(chunk, x_fmt_rt, y_fmt_rt);
}

// The head through the reader's code; then, at the scales the chunk was
// lexed at, what the rest makes is added and the fields it leaves are
// taken, from the state where their following began when the rest did not
// set them.
bool apply(const lexed_chunk& chunk, reader_state& s)
{
    const made_lines& m = chunk.made;
    apply_words(chunk, 0, m.followed_from, s);
    const reader_state followed_from = s;
    apply_words(chunk, m.followed_from, m.head_words, s);
    if (!scale_alike(s.x_fmt_rt, m.x_fmt_rt) || !scale_alike(s.y_fmt_rt, m.y_fmt_rt)) {
        apply_words(chunk, m.head_words, chunk.words.size(), s);
        return !chunk.ends_file;
    }
    add_features(m.features);
    s.line += m.lines;
    for (std::size_t f = 0; f < std::size(made_fields); ++f) {
        const followed field = m.*made_fields[f];
        s.*reader_fields[f] = field.set() ? field.value() : followed_from.*reader_fields[field.place()];
    }
    return !chunk.ends_file;
}

}  // namespace gerber
