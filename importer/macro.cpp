/*
 * Turns a macro's statements into primitives, in order, over one map of variables that starts with
 * the parameters; assignments add to it or overwrite it, so a statement sees those made before it.
 * Expressions are computed while they are read, with no tree: sum() calls product(), product()
 * calls factor(), and factor() goes back to sum() for parentheses. They share one position in the
 * text, which only moves forward. Text that cannot be read throws import_error with the
 * statement's line.
 */
#include "importer/macro.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "importer/error.h"

namespace importer {

namespace {

// $n names a variable from 1 to 9999.
int variable_number(const std::string& digits, int line)
{
    // Checked before std::stoi, which then sees one to four digits and can neither throw nor
    // overflow.
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
        throw import_error(line, "bad variable in aperture macro: $" + shown(digits));
    return std::stoi(digits);
}

// A primitive's code as written, a whole number of the codes there are.
int primitive_code(double v, int line)
{
    // A negated range, so that a NaN, as 0/0 gives, is refused too: the cast to int below needs a
    // value that fits.
    if (!(v >= 0 && v <= 99) || v != std::floor(v))
        throw import_error(line, "bad primitive code in aperture macro: " + shown(v));
    return static_cast<int>(v);
}

class expression {
public:
    expression(const std::string& text, const std::map<int, double>& variables, int line)
        : text_(text), variables_(variables), line_(line) {}

    double parse()
    {
        double value = sum();
        skip();
        // sum() stops at the first character it cannot use, so text left over, as the ')' in "1)",
        // is a fault.
        if (pos_ != text_.size())
            fail();
        return value;
    }

private:
    void skip()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    [[noreturn]] void fail() const { throw import_error(line_, "bad expression in aperture macro: " + shown(text_)); }
    // Each nested factor holds a level of the reader's stack.
    struct nested {
        explicit nested(expression& e) : e_(e)
        {
            // Each factor() under way counts, the innermost number's too: "((1))" reaches depth 3.
            // A throw here skips the destructor and leaves depth_ raised, so the expression is not
            // to be used again.
            if (++e_.depth_ > expression_depth_limit)
                throw import_error(e_.line_, "an expression in an aperture macro nested deeper than " +
                                                 std::to_string(expression_depth_limit) + " levels");
        }
        ~nested() { --e_.depth_; }
        nested(const nested&) = delete;
        nested& operator=(const nested&) = delete;
        expression& e_;
    };
    bool take(char c)
    {
        skip();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    double sum()
    {
        // Each term is applied as soon as it is read, so operators group from the left: 8-3-2 goes
        // 8, 5, 3.
        double v = product();
        for (;;) {
            if (take('+'))
                v += product();
            else if (take('-'))
                v -= product();
            else
                return v;
        }
    }
    double product()
    {
        double v = factor();
        for (;;) {
            if (take('x') || take('X'))
                v *= factor();
            else if (take('/'))
                v /= factor();
            else
                return v;
        }
    }
    double factor()
    {
        const nested level(*this);
        // A sign takes just the factor after it and may be repeated: --2 recurses twice and gives
        // 2.
        if (take('-'))
            return -factor();
        if (take('+'))
            return factor();
        if (take('(')) {
            double v = sum();
            if (!take(')'))
                fail();
            return v;
        }
        if (take('$')) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            if (start == pos_)
                fail();
            auto it = variables_.find(variable_number(text_.substr(start, pos_ - start), line_));
            return it == variables_.end() ? 0.0 : it->second;  // an unset variable is 0
        }
        skip();
        const char* begin = text_.c_str() + pos_;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        // Nothing was read, as after the operator in "1+" or for an empty text.
        if (end == begin)
            fail();
        pos_ += static_cast<std::size_t>(end - begin);
        return v;
    }

    // Held by reference: the text and the map must outlive the expression.
    const std::string& text_;
    const std::map<int, double>& variables_;
    int line_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

double evaluate_expression(const std::string& text, const std::map<int, double>& variables, int line)
{
    return expression(text, variables, line).parse();
}

std::vector<primitive> evaluate(const macro& m, const std::vector<double>& parameters)
{
    std::map<int, double> variables;
    for (std::size_t i = 0; i < parameters.size(); ++i)
        variables[static_cast<int>(i) + 1] = parameters[i];
    std::vector<primitive> out;
    for (const auto& [statement, line] : m.statements) {
        if (statement.empty() || statement[0] == '0')
            continue;  // a comment
        if (statement[0] == '$') {
            const auto equals = statement.find('=');
            if (equals == std::string::npos)
                throw import_error(line, "bad variable in aperture macro: " + shown(statement));
            // The right side is evaluated before the variable is created or changed, so $3=$3+1
            // with $3 unset stores 1.
            variables[variable_number(statement.substr(1, equals - 1), line)] =
                evaluate_expression(statement.substr(equals + 1), variables, line);
            continue;
        }
        primitive p{};
        std::size_t start = 0;
        bool first = true;
        // "1,1,$1x2,0,0" with $1 at 0.5 gives code 1 and the values 1, 1, 0, 0. An empty part, as
        // a trailing comma leaves, fails as an expression.
        for (;;) {
            const std::size_t comma = statement.find(',', start);
            const std::string part = statement.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const double v = evaluate_expression(part, variables, line);
            if (first)
                p.code = primitive_code(v, line);
            else
                p.values.push_back(v);
            first = false;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace importer
