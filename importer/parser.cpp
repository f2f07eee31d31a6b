#include "importer/parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <system_error>

#include "importer/error.h"

namespace importer {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The characters a number is written with, looked up at once: the words of
// a data block are most of what the importer reads.
constexpr std::array<bool, 256> number_chars = [] {
    std::array<bool, 256> t{};
    for (char c : std::string_view("0123456789-+."))
        t[static_cast<unsigned char>(c)] = true;
    return t;
}();
bool in_number(char c) { return number_chars[static_cast<unsigned char>(c)]; }

// Where the number that starts at `from` ends.
std::size_t number_end(std::string_view text, std::size_t from)
{
    while (from < text.size() && in_number(text[from]))
        ++from;
    return from;
}

// The text without its blanks: itself when it has none, as most have, else
// a copy in `room`.
std::string_view without_blanks(std::string_view text, std::string& room)
{
    if (std::none_of(text.begin(), text.end(), blank))
        return text;
    room.assign(text);
    std::erase_if(room, blank);
    return room;
}

// Eight characters at `p` as a number, when all eight are digits: the
// bytes are checked and summed as one word, first digit most significant.
bool eight_digits(const char* p, std::uint64_t& value)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0, zeros = 0x3030303030303030, six = 0x0606060606060606;
    if ((v & high) != zeros || ((v + six) & high) != zeros)  // each byte 0x30 to 0x39
        return false;
    v -= zeros;
    v = v * 10 + (v >> 8);  // pairs of digits in every other byte
    constexpr std::uint64_t pairs = 0x000000FF000000FF;
    value = ((v & pairs) * (100 + (1000000ULL << 32)) + ((v >> 16) & pairs) * (1 + (10000ULL << 32))) >> 32;
    return true;
}

template <typename T>
T checked(std::string_view text, int line)
{
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);  // from_chars takes no plus sign
    T v{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (error == std::errc::result_out_of_range)
        throw import_error(line, "the number " + shown(text) + " is out of range");
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        throw import_error(line, "bad number '" + shown(text) + "'");
    return v;
}

// Digits written with `point` decimal places.
double scaled(double n, int point)
{
    static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    return point >= 0 ? n / powers[point] : n * powers[-point];
}

// What coordinate() leaves apart from the digits it sums: a point, a sign
// within the digits, or more digits than a sum holds. `p` is where its
// digits stopped.
[[gnu::noinline]] const char* odd_coordinate(const char* from, const char* p, const char* end,
                                             const command::format& f, int line, double& out)
{
    const char* const stop = from + number_end({from, static_cast<std::size_t>(end - from)}, 0);
    const std::string_view text(from, static_cast<std::size_t>(stop - from));
    if (p < end && in_number(*p)) {
        if (*p != '.')
            throw import_error(line, "bad number '" + shown(text) + "'");
        out = read_real(text, line);
        return stop;
    }
    // Past 18 digits the sum may not fit: the checked conversion judges it.
    const std::string_view digits = text.substr(text[0] == '-' || text[0] == '+');
    const int written = static_cast<int>(std::min<std::size_t>(digits.size(), 99));
    const int omitted = f.trailing_zeros ? std::max(0, f.integer_digits + f.decimal_digits - written) : 0;
    const double v = scaled(static_cast<double>(checked<long long>(digits, line)), f.decimal_digits - omitted);
    out = text[0] == '-' ? -v : v;
    return stop;
}

// A coordinate in file units, read from `from` up to the first character
// that cannot be in a number, which it returns: with a decimal point as
// written, else digits scaled by the format, the zeros it leaves out put
// back. The digits are summed as they are met, so that the text is walked
// once.
const char* coordinate(const char* from, const char* end, const command::format& f, int line, double& out)
{
    const char* p = from;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const char* const digits = p;
    unsigned long long sum = 0;
    for (std::uint64_t eight; end - p >= 8 && eight_digits(p, eight); p += 8)
        sum = sum * 100000000 + eight;  // wraps past 18 digits, where the sum is not used
    for (; p < end && digit(*p); ++p)
        sum = sum * 10 + static_cast<unsigned>(*p - '0');
    const std::size_t count = static_cast<std::size_t>(p - digits);
    if ((p < end && in_number(*p)) || count > 18) [[unlikely]]
        return odd_coordinate(from, p, end, f, line, out);
    if (!count) {
        out = 0;
        return p;
    }
    const int omitted = f.trailing_zeros ? std::max(0, f.integer_digits + f.decimal_digits - static_cast<int>(count)) : 0;
    const double v = scaled(static_cast<double>(static_cast<long long>(sum)), f.decimal_digits - omitted);
    out = negative ? -v : v;
    return p;
}

}  // namespace

double read_real(std::string_view text, int line)
{
    const double v = checked<double>(text, line);
    if (!std::isfinite(v))
        throw import_error(line, "the number " + shown(text) + " is out of range");
    return v;
}

int read_int(std::string_view text, int line)
{
    // Codes of a few plain digits are most of what is read; nine digits
    // always fit.
    if (!text.empty() && text.size() <= 9) {
        int v = 0;
        for (char c : text) {
            if (!digit(c))
                return checked<int>(text, line);
            v = v * 10 + (c - '0');
        }
        return v;
    }
    return checked<int>(text, line);
}

bool parser::next(typed_command& out)
{
    for (;;) {
        if (taken_ < pending_.size()) {
            out = std::move(pending_[taken_++]);
            return true;
        }
        pending_.clear();
        taken_ = 0;
        if (!lexer_.next(statement_))
            return false;
        if (statement_.extended)
            extended(statement_);
        else if (data_block(statement_.blocks.front(), out))
            return true;
    }
}

// True when the block's last command went straight into `out`.
bool parser::data_block(const block& b, typed_command& out)
{
    const char* p = b.text.data();
    const char* const end = p + b.text.size();
    command::operation op;
    bool any = false;
    while (p < end) {
        if (blank(*p)) {
            ++p;
            continue;
        }
        const char letter = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
        ++p;
        // The number after the letter, for the words that are not coordinates.
        auto number = [&] {
            const char* const from = p;
            while (p < end && in_number(*p))
                ++p;
            return std::string_view(from, static_cast<std::size_t>(p - from));
        };
        switch (letter) {
        case 'G': {
            const int g = read_int(number(), b.line);
            switch (g) {
            case 4: return false;  // a comment: the rest of the block is its text
            case 1: case 2: case 3: push(command::interpolation{g}, b.line); break;
            case 36: case 37: push(command::region{g == 36}, b.line); break;
            case 74: case 75: push(command::quadrant{g == 74}, b.line); break;
            case 70: case 71: push(command::units{g == 71}, b.line); break;
            case 90: case 91: push(command::coordinate_mode{g == 91}, b.line); break;
            case 54: case 55: break;  // aperture prefixes
            default: throw import_error(b.line, "unknown G code G" + std::to_string(g));
            }
            break;
        }
        case 'X': p = coordinate(p, end, format_, b.line, op.x.emplace()), any = true; break;
        case 'Y': p = coordinate(p, end, format_, b.line, op.y.emplace()), any = true; break;
        case 'I': p = coordinate(p, end, format_, b.line, op.i.emplace()), any = true; break;
        case 'J': p = coordinate(p, end, format_, b.line, op.j.emplace()), any = true; break;
        case 'D': op.d = read_int(number(), b.line), any = true; break;
        case 'M':
            if (read_int(number(), b.line) == 2)
                return deliver(command::end_of_file{}, b.line, out);
            return false;
        case 'N': number(); break;  // a sequence number
        default: throw import_error(b.line, std::string("unknown word '") + shown({&letter, 1}) + "' in block " + shown(b.text));
        }
    }
    if (op.d && *op.d >= 10)
        return deliver(command::select_aperture{*op.d}, b.line, out);
    if (any)
        return deliver(op, b.line, out);
    return false;
}

void parser::extended(const statement& s)
{
    std::string room;
    const std::string_view first = without_blanks(s.blocks.front().text, room);
    if (first.substr(0, 2) == "AM") {
        command::define_macro m;
        m.name = first.substr(2);
        for (std::size_t i = 1; i < s.blocks.size(); ++i)
            m.body.statements.push_back({std::string(without_blanks(s.blocks[i].text, room)), s.blocks[i].line});
        push(std::move(m), s.line);
        return;
    }
    for (const block& b : s.blocks)
        parameter({without_blanks(b.text, room), s.line, {}, false});
}

namespace {

// The numbers after the letters of "A1.5B-2": 0 for a letter not written.
struct lettered {
    std::string_view text;
    int line;
    double operator[](char letter) const
    {
        const auto at = text.find(letter);
        if (at == std::string_view::npos)
            return 0;
        const std::size_t end = number_end(text, at + 1);
        return read_real(text.substr(at + 1, end - at - 1), line);
    }
};

}  // namespace

// The parameters of the image and of the load, and those of old revisions.
bool parser::image_or_load_parameter(const std::string& code, const block& b)
{
    const std::string_view rest = std::string_view(b.text).substr(std::min<std::size_t>(2, b.text.size()));
    const lettered n{rest, b.line};
    if (code == "TF" || code == "TA" || code == "TO" || code == "TD" || code == "LN" || code == "IN" ||
        code == "G0" || code == "IC")
        return true;  // attributes, names, the character set: nothing to plot
    if (code == "IP")
        push(command::image_polarity{rest == "NEG"}, b.line);
    else if (code == "AS")
        push(command::axis_select{rest == "AYBX"}, b.line);
    else if (code == "MI")
        push(command::image_mirror{n['A'] != 0, n['B'] != 0}, b.line);
    else if (code == "SF")
        push(command::image_scale{rest.find('A') != std::string_view::npos ? n['A'] : 1,
                                  rest.find('B') != std::string_view::npos ? n['B'] : 1},
             b.line);
    else if (code == "OF")
        push(command::image_offset{n['A'], n['B']}, b.line);
    else if (code == "IR") {
        const int degrees = read_int(rest, b.line);
        if (degrees % 90)
            throw import_error(b.line, "an image rotation of " + shown(rest) + " degrees, not a multiple of 90");
        push(command::image_rotation{degrees}, b.line);
    } else if (code == "LM")
        push(command::load_mirror{rest.find('X') != std::string_view::npos, rest.find('Y') != std::string_view::npos},
             b.line);
    else if (code == "LR")
        push(command::load_rotation{read_real(rest, b.line)}, b.line);
    else if (code == "LS")
        push(command::load_scaling{read_real(rest, b.line)}, b.line);
    else if (code == "AB")
        push(command::aperture_block{rest.empty() ? std::nullopt
                                                  : std::optional<int>(read_int(rest.substr(rest[0] == 'D'), b.line))},
             b.line);
    else if (code == "IO" || code == "IJ" || code == "RO") {
        if (rest.find_first_not_of("AB0.") != std::string_view::npos)  // zero offsets or turns do nothing
            push(command::left_out{code}, b.line);
    } else if (code == "KO" || code == "IF")
        push(command::left_out{code}, b.line);
    else
        return false;
    return true;
}

void parser::parameter(const block& b)
{
    const std::string_view t = b.text;
    const std::string code(t.substr(0, 2));
    if (code == "FS") {
        command::format f;
        const auto x = t.find('X');
        f.trailing_zeros = t.find('T') < x;
        f.incremental = t.find('I') < x;
        if (x == std::string::npos || x + 2 >= t.size() || !digit(t[x + 1]) || !digit(t[x + 2]))
            throw import_error(b.line, "bad format statement %" + shown(t));
        f.integer_digits = t[x + 1] - '0';
        f.decimal_digits = t[x + 2] - '0';
        format_ = f;
        push(f, b.line);
    } else if (code == "MO") {
        push(command::units{t.substr(2, 2) == "MM"}, b.line);
    } else if (code == "AD") {
        std::size_t i = 3;
        while (i < t.size() && digit(t[i]))
            ++i;
        if (t.substr(0, 3) != "ADD" || i == 3)
            throw import_error(b.line, "bad aperture definition %" + shown(t));
        command::define_aperture a;
        a.d_code = read_int(std::string_view(t).substr(3, i - 3), b.line);
        const auto comma = t.find(',', i);
        a.name = t.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
        if (comma != std::string::npos)
            for (std::size_t start = comma + 1;;) {
                const auto x = t.find('X', start);
                a.parameters.push_back(read_real(std::string_view(t).substr(start, x == std::string::npos ? std::string::npos : x - start), b.line));
                if (x == std::string::npos)
                    break;
                start = x + 1;
            }
        push(std::move(a), b.line);
    } else if (code == "LP") {
        push(command::polarity{t.substr(2, 1) == "C"}, b.line);
    } else if (code == "SR") {
        command::step_and_repeat sr;
        for (std::size_t k = 2; k < t.size();) {
            const char letter = t[k];
            const std::size_t end = number_end(t, k + 1);
            const std::string_view number = std::string_view(t).substr(k + 1, end - k - 1);
            switch (letter) {
            case 'X': sr.x = read_int(number, b.line); break;
            case 'Y': sr.y = read_int(number, b.line); break;
            case 'I': sr.i = read_real(number, b.line); break;
            case 'J': sr.j = read_real(number, b.line); break;
            default: throw import_error(b.line, "bad step and repeat %" + shown(t));
            }
            k = end;
        }
        push(sr, b.line);
    } else if (!image_or_load_parameter(code, b)) {
        throw import_error(b.line, "unknown extended command %" + shown(t));
    }
}

}  // namespace importer
