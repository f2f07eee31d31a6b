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

}  // namespace

// The lines as the reader takes them: a byte 26 where a line would start
// ends the file; one inside a line ends the line and the file.
void lex(lexed_chunk& chunk)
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

bool apply(const lexed_chunk& chunk, reader_state& s)
{
    const std::uint8_t* const bytes = chunk.bytes.get();
    const std::int32_t* w = chunk.words.data();
    const std::int32_t* const end = w + chunk.words.size();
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
            lexed_numbers in{w, (head >> after_shift) & 0xff};
            if (kind == dcode)
                dcode_line(in, s);
            else if (kind == x)
                x_line(in, s);
            else
                y_line(in, s);
            w += (head >> count_shift) & 7;
        }
        ++s.line;
    }
    return !chunk.ends_file;
}

}  // namespace gerber
