#include "importer/macro.h"

#include <cctype>
#include <cstdlib>

namespace importer {

namespace {

class expression {
public:
    expression(const std::string& text, const std::map<int, double>& variables, int line)
        : text_(text), variables_(variables), line_(line) {}

    double parse()
    {
        double value = sum();
        skip();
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
    [[noreturn]] void fail() const { throw import_error(line_, "bad expression in aperture macro: " + text_); }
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
            auto it = variables_.find(std::atoi(text_.substr(start, pos_ - start).c_str()));
            return it == variables_.end() ? 0.0 : it->second;  // an unset variable is 0
        }
        skip();
        const char* begin = text_.c_str() + pos_;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        if (end == begin)
            fail();
        pos_ += static_cast<std::size_t>(end - begin);
        return v;
    }

    const std::string& text_;
    const std::map<int, double>& variables_;
    int line_;
    std::size_t pos_ = 0;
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
    for (const std::string& statement : m.statements) {
        if (statement.empty() || statement[0] == '0')
            continue;  // a comment
        if (statement[0] == '$') {
            const auto equals = statement.find('=');
            if (equals == std::string::npos)
                throw import_error(m.line, "bad variable in aperture macro: " + statement);
            variables[std::atoi(statement.substr(1, equals - 1).c_str())] =
                evaluate_expression(statement.substr(equals + 1), variables, m.line);
            continue;
        }
        primitive p{};
        std::size_t start = 0;
        bool first = true;
        for (;;) {
            const std::size_t comma = statement.find(',', start);
            const std::string part = statement.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const double v = evaluate_expression(part, variables, m.line);
            if (first)
                p.code = static_cast<int>(v);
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
