#include "app/command_line.h"

#include "shell/main_window.h"

namespace app {

const char* const usage_text =
    "usage: kavrolex [option | event]...\n"
    "Events, played in order, then Exit:\n"
    "  --negative, --mirror, --scale   click that check box\n"
    "  --aperture FILE                 File > Aperture..., FILE chosen\n"
    "  --gerber FILE                   File > Gerber..., FILE chosen\n"
    "  --plot                          File > Plot\n"
    "Options:\n"
    "  --png FILE      every plot also writes its raster to FILE as PNG\n"
    "  --ports PATH    drive the real card through PATH (such as /dev/port)\n"
    "  -h, --help      this text\n"
    "  --version       the version\n"
    "The transcript goes to stdout, the window's events to stderr.\n";

namespace {

using platform::headless_action;

std::optional<int> click_of(const std::string& arg)
{
    if (arg == "--negative")
        return shell::id_negative;
    if (arg == "--mirror")
        return shell::id_mirror;
    if (arg == "--scale")
        return shell::id_scale;
    return std::nullopt;
}

}  // namespace

std::optional<invocation> parse_command_line(const std::vector<std::string>& args, std::string& error)
{
    invocation result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string* {
            if (i + 1 < args.size())
                return &args[++i];
            error = "option " + arg + " needs a value";
            return nullptr;
        };
        if (auto id = click_of(arg)) {
            result.actions.push_back({headless_action::kind::click, *id, {}});
        } else if (arg == "--plot") {
            result.actions.push_back({headless_action::kind::menu, shell::id_plot, {}});
        } else if (arg == "--aperture" || arg == "--gerber") {
            const std::string* file = value();
            if (!file)
                return std::nullopt;
            if (file->empty()) {
                error = "option " + arg + " needs a file name";
                return std::nullopt;
            }
            int id = arg == "--aperture" ? shell::id_aperture : shell::id_gerber;
            result.actions.push_back({headless_action::kind::menu, id, *file});
        } else if (arg == "--png" || arg == "--ports") {
            const std::string* path = value();
            if (!path)
                return std::nullopt;
            (arg == "--png" ? result.png_path : result.port_path) = *path;
        } else if (arg == "-h" || arg == "--help") {
            result.help = true;
        } else if (arg == "--version") {
            result.version = true;
        } else {
            error = "unknown argument " + arg;
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace app
