/*
 * Turns argv into a list of options and operands in the order given, checked against the program's
 * table, and builds the help and usage texts from that same table. read_command_line parses the
 * whole line before it answers anything, so an unknown argument is reported even when --help
 * stands beside it. An option in the result points into its table instead of copying the entry, so
 * the tables must outlive the parsed list.
 */
#include "app/options.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>

namespace app {

namespace {

// Answered by every program, after its own options in the help.
const std::array<option, 2> common_options{{
    {"help", 'h', nullptr, "this text"},
    {"version", 'V', nullptr, "the version"},
}};

constexpr std::size_t help_column = 24;

template <typename Match>
const option* find(const program_info& program, Match match)
{
    // The program's own table is searched first, so its entry wins over a common one with the same
    // name or letter. The spans are temporary, but the pointer returned is into the tables behind
    // them.
    for (std::span<const option> table : {program.options, std::span<const option>(common_options)})
        for (const option& o : table)
            if (match(o))
                return &o;
    return nullptr;
}

}  // namespace

bool given::is(const char* name) const { return opt && std::strcmp(opt->name, name) == 0; }

std::optional<std::vector<given>> parse_options(const program_info& program, std::span<const std::string> args,
                                                std::string& error)
{
    std::vector<given> result;
    std::size_t operands = 0;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone dash is too short to be an option and counts as an operand, as does an empty
        // argument.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            // Counted before the test: with most_operands at 1 the second operand is refused, and
            // at the default 0 the first.
            if (++operands > program.most_operands) {
                error = "unexpected argument " + arg;
                return std::nullopt;
            }
            result.push_back({nullptr, arg});
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const option* o = nullptr;
        std::optional<std::string> attached;  // the value in the same argument
        std::string shown;                    // the option as the user wrote it
        if (arg[1] == '-') {
            // Split at the first equals sign: --output=a=b gives the name output and the value
            // a=b. Without one, npos makes substr take the whole argument.
            const std::size_t equals = arg.find('=');
            shown = arg.substr(0, equals);
            const std::string name = shown.substr(2);
            o = find(program, [&](const option& c) { return name == c.name; });
            if (equals != std::string::npos)
                attached = arg.substr(equals + 1);
        } else {
            shown = arg.substr(0, 2);
            // Short flags do not bundle: -hV is h with V attached, refused below because h takes
            // no value.
            o = find(program, [&](const option& c) { return c.letter == arg[1]; });
            if (arg.size() > 2)
                attached = arg.substr(2);
        }
        if (!o) {
            error = "unknown argument " + shown;
            return std::nullopt;
        }
        if (!o->value) {
            if (attached) {
                error = "option " + shown + " takes no value";
                return std::nullopt;
            }
            result.push_back({o, {}});
            continue;
        }
        if (!attached) {
            if (i + 1 >= args.size()) {
                error = "option " + shown + " needs a value";
                return std::nullopt;
            }
            // Taken as it stands, even with a leading dash: -o --help makes --help the value. The
            // increment keeps it from being read again as an argument.
            attached = args[++i];
        }
        result.push_back({o, std::move(*attached)});
    }
    return result;
}

std::string help_text(const program_info& program)
{
    std::string text = std::string("usage: ") + program.name + " " + program.synopsis + "\n" + program.summary;
    auto add = [&text](const option& o) {
        if (o.heading)
            text += std::string(o.heading) + "\n";
        std::string left = "  ";
        if (o.letter)
            left += std::string{'-', o.letter} + ", ";
        left += std::string("--") + o.name;
        if (o.value)
            left += std::string(" ") + o.value;
        text += left;
        // "  -o, --output BASE" is 19 characters, so 5 spaces bring its help to column 24. Past 22
        // the help starts on the next line, which keeps at least two spaces between them.
        if (left.size() + 2 > help_column)
            text += "\n" + std::string(help_column, ' ');
        else
            text += std::string(help_column - left.size(), ' ');
        for (const char* h = o.help; *h; ++h) {
            text += *h;
            if (*h == '\n')
                text += std::string(help_column, ' ');
        }
        text += "\n";
    };
    std::for_each(program.options.begin(), program.options.end(), add);
    std::for_each(common_options.begin(), common_options.end(), add);
    return text + program.outputs;
}

int usage_error(const program_info& program, const std::string& error, std::ostream& err)
{
    err << program.name << ": " << error << "\nusage: " << program.name << " " << program.synopsis << "\nTry '"
        << program.name << " --help' for more.\n";
    return 2;
}

command_line read_command_line(const program_info& program, int argc, char** argv, std::ostream& out,
                               std::ostream& err)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<std::vector<given>> understood = parse_options(program, args, error);
    if (!understood)
        return {{}, usage_error(program, error, err)};
    auto asked = [&](const char* name) {
        return std::any_of(understood->begin(), understood->end(), [&](const given& g) { return g.is(name); });
    };
    // Help wins when the version is asked for as well.
    if (asked("help")) {
        out << help_text(program);
        return {{}, 0};
    }
    if (asked("version")) {
        out << program.name << " " KAVROLEX_VERSION "\n";
        return {{}, 0};
    }
    return {std::move(*understood), std::nullopt};
}

}  // namespace app
