// The command-line grammar the three programs share.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "app/options.h"

namespace {

// One option of each kind: a plain flag, one that takes a value, and one that also has a short
// letter. A 0 stands for no short letter and a null value name for an option that takes no value.
const std::array<app::option, 3> sample_options{{
    {"plot", 0, nullptr, "plot"},
    {"aperture", 0, "FILE", "load FILE"},
    {"output", 'o', "BASE", "write BASE.*"},
}};

// The final 1 is the number of operands allowed, which is why a second file name is an error in
// the cases below. Help and version are not in the table, yet the parser knows them.
const app::program_info sample{"sample", "[OPTION]... [FILE]", "Does things.\n", sample_options, "Outputs here.\n", 1};

// Each understood argument as "name=value", an operand as "@value".
std::string understood(std::vector<std::string> args)
{
    std::string error;
    // An empty result means a usage error, and only then is the error text used.
    auto given = app::parse_options(sample, args, error);
    if (!given)
        return "error: " + error;
    std::string out;
    // A null opt marks an operand. For example, --plot in.gbr becomes "plot= @in.gbr", where the
    // flag shows an empty value.
    for (const app::given& g : *given)
        out += (out.empty() ? "" : " ") + (g.opt ? std::string(g.opt->name) + "=" + g.value : "@" + g.value);
    return out;
}

TEST(options, each_form_of_an_option_and_its_value)
{
    struct case_ {
        std::vector<std::string> args;
        const char* expected;
    };
    // The less obvious rules: a value is split off at the first equals sign, so a=b survives
    // whole; an option that needs a value takes the next argument even if it looks like an option;
    // a lone - is an operand; after -- nothing is an option; repeats are kept in order; shortened
    // names are refused; and an unknown option is reported without its value.
    const case_ cases[] = {
        {{}, ""},
        {{"--plot"}, "plot="},
        {{"--aperture", "a.apl"}, "aperture=a.apl"},
        {{"--aperture=a.apl"}, "aperture=a.apl"},
        {{"--aperture=a=b"}, "aperture=a=b"},
        {{"--aperture="}, "aperture="},
        {{"--aperture", "--plot"}, "aperture=--plot"},
        {{"-o", "top"}, "output=top"},
        {{"-otop"}, "output=top"},
        {{"--output=top"}, "output=top"},
        {{"-V"}, "version="},
        {{"--version"}, "version="},
        {{"-h"}, "help="},
        {{"--help"}, "help="},
        {{"board.gbr"}, "@board.gbr"},
        {{"-"}, "@-"},
        {{"--", "-board.gbr"}, "@-board.gbr"},
        {{"--plot", "--aperture", "x", "--plot"}, "plot= aperture=x plot="},
        {{"--frobnicate"}, "error: unknown argument --frobnicate"},
        {{"--frobnicate=3"}, "error: unknown argument --frobnicate"},
        {{"-x"}, "error: unknown argument -x"},
        {{"--plo"}, "error: unknown argument --plo"},
        {{"--plot=yes"}, "error: option --plot takes no value"},
        {{"-Vx"}, "error: option -V takes no value"},
        {{"--aperture"}, "error: option --aperture needs a value"},
        {{"-o"}, "error: option -o needs a value"},
        {{"a.gbr", "b.gbr"}, "error: unexpected argument b.gbr"},
    };
    for (const case_& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        EXPECT_EQ(understood(c.args), c.expected) << shown;
    }
}

// Runs a command line that must be answered at once. It checks the exit status and that no
// arguments are handed on, returns what went to the output stream and puts the error text in err.
std::string answered(std::vector<const char*> args, int expected_status, std::string& err)
{
    // The reader expects the program's name first, as in main's argv.
    args.insert(args.begin(), "sample");
    std::ostringstream out, errors;
    app::command_line line =
        app::read_command_line(sample, static_cast<int>(args.size()), const_cast<char**>(args.data()), out, errors);
    EXPECT_EQ(line.exit_status, std::optional<int>(expected_status));
    EXPECT_TRUE(line.args.empty());
    err = errors.str();
    return out.str();
}

TEST(options, help_version_and_usage_errors_are_answered_before_the_program_runs)
{
    std::string err;
    // The valid --plot before it does not matter: the help is the whole answer.
    const std::string help = answered({"--plot", "--help"}, 0, err);
    EXPECT_EQ(err, "");
    // The descriptions line up in one column, and the two built-in options follow the table's own,
    // before the closing text.
    EXPECT_EQ(help, "usage: sample [OPTION]... [FILE]\n"
                    "Does things.\n"
                    "  --plot                plot\n"
                    "  --aperture FILE       load FILE\n"
                    "  -o, --output BASE     write BASE.*\n"
                    "  -h, --help            this text\n"
                    "  -V, --version         the version\n"
                    "Outputs here.\n");
    EXPECT_EQ(answered({"-V"}, 0, err), "sample " KAVROLEX_VERSION "\n");

    // The bad argument stands after --help, so the whole line has to be parsed before anything is
    // answered. Nothing may reach the output stream.
    EXPECT_EQ(answered({"--help", "--bogus"}, 2, err), "") << "a usage error wins over --help";
    EXPECT_EQ(err, "sample: unknown argument --bogus\nusage: sample [OPTION]... [FILE]\nTry 'sample --help' for more.\n");
}

TEST(options, the_programs_arguments_come_back_in_order)
{
    std::vector<const char*> args{"sample", "--plot", "-o", "x", "in.gbr"};
    std::ostringstream out, err;
    app::command_line line = app::read_command_line(sample, 5, const_cast<char**>(args.data()), out, err);
    // No exit status means that the program should go on and run.
    ASSERT_FALSE(line.exit_status);
    // Four arguments after the name give three entries, because -o and x become one.
    ASSERT_EQ(line.args.size(), 3u);
    EXPECT_TRUE(line.args[0].is("plot"));
    // Given as -o, but known by its long name, so a program need not ask for both spellings.
    EXPECT_TRUE(line.args[1].is("output"));
    EXPECT_EQ(line.args[1].value, "x");
    EXPECT_EQ(line.args[2].opt, nullptr);
    EXPECT_EQ(line.args[2].value, "in.gbr");
    EXPECT_EQ(out.str() + err.str(), "");
}

}  // namespace
