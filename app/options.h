// The command-line grammar the three programs share: `--name VALUE` and
// `--name=VALUE`, `-x VALUE` and `-xVALUE`, `--` before operands that begin
// with a dash, and -h/--help and -V/--version answered alike by each.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app {

struct option {
    const char* name;             // the long form, without its dashes
    char letter = 0;              // the short form, or 0
    const char* value = nullptr;  // the value's name in the help ("FILE"); null: takes none
    const char* help = "";        // its line of the help; a '\n' continues it below
    const char* heading = nullptr;  // a heading printed above it in the help
};

struct program_info {
    const char* name;      // "kavrolex"
    const char* synopsis;  // what follows the name in the usage line
    const char* summary;   // what the program does, above the options
    std::span<const option> options;
    const char* outputs;   // where the outputs go, below the options
    std::size_t most_operands = 0;
};

// One argument as understood, in command-line order.
struct given {
    const option* opt;  // null for an operand
    std::string value;  // the option's value, or the operand

    bool is(const char* name) const;
};

// Nothing, with `error` set, for a command line that is not understood.
std::optional<std::vector<given>> parse_options(const program_info& program, std::span<const std::string> args,
                                                std::string& error);

std::string help_text(const program_info& program);

// Reports a command line that is not understood; the exit status for it.
int usage_error(const program_info& program, const std::string& error, std::ostream& err);

// The start of each main(): the arguments understood, or, for --help,
// --version and a usage error, the exit status once they are answered
// (help and version on `out`, a usage error on `err`).
struct command_line {
    std::vector<given> args;
    std::optional<int> exit_status;
};
command_line read_command_line(const program_info& program, int argc, char** argv, std::ostream& out,
                               std::ostream& err);

}  // namespace app
