/*
 * Turns parsed options into the list of window actions to replay, plus the output and port paths.
 * headless_options describes what may be typed, and events maps the event names among them to an
 * action kind and a control id. invocation_of walks the arguments once, keeping their order, and
 * then checks the finished list for a forbidden combination.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

#include "shell/main_window.h"

namespace app {

namespace {

using platform::headless_action;

// A new event needs an entry here and one of the same name in events; png, tiff and ports are
// matched by name in invocation_of instead.
const std::array<option, 10> headless_options{{
    {"negative", 0, nullptr, "click the Negative check box (acts at the next plot)", "Events:"},
    {"mirror", 0, nullptr, "click Mirror (acts at the next Gerber load)"},
    {"scale", 0, nullptr, "click Scale (stored only)"},
    {"aperture", 0, "FILE", "File > Aperture..., FILE chosen (.apl if no extension)"},
    {"gerber", 0, "FILE", "File > Gerber..., FILE chosen (.top if no extension)"},
    {"import", 0, "FILE", "File > Import RS-274X..., FILE chosen: a new job\n"
                          "(not with --aperture or --gerber)"},
    {"plot", 0, nullptr, "File > Plot"},
    {"png", 0, "FILE", "every plot also writes its whole raster to FILE (PNG)", "Options:"},
    {"tiff", 0, "FILE", "every plot also writes its whole raster to FILE\n"
                        "(1-bit TIFF, CCITT Group 4, 1000 dpi)"},
    {"ports", 0, "PATH", "drive the real card through PATH; /dev/port also\n"
                         "writes the PC's interrupt and DMA mask registers"},
}};

struct event_option {
    const char* name;
    headless_action::kind kind;
    int id;
};

// For example, --plot becomes a menu action with id_plot and an empty value, and --mirror a click
// on id_mirror.
const std::array<event_option, 7> events{{
    {"negative", headless_action::kind::click, shell::id_negative},
    {"mirror", headless_action::kind::click, shell::id_mirror},
    {"scale", headless_action::kind::click, shell::id_scale},
    {"aperture", headless_action::kind::menu, shell::id_aperture},
    {"gerber", headless_action::kind::menu, shell::id_gerber},
    {"import", headless_action::kind::menu, shell::id_import},
    {"plot", headless_action::kind::menu, shell::id_plot},
}};

}  // namespace

const program_info headless_program{
    "kavrolex",
    "[EVENT | OPTION]...",
    "Plays the operator's events without a screen, in the order given, then\n"
    "Exit. Enter, awaited after each Gerber load, is read from stdin.\n",
    headless_options,
    "Outputs: picture.dat in the current folder; the console transcript on\n"
    "stdout; status lines and message boxes on stderr. Loads add up.\n"
    "Exit status: 0 done; 1 a command refused or a file failed; 2 usage error.\n",
};

// Events add up while paths overwrite: two --plot options give two actions, but of two --png
// options the last one counts.
std::optional<invocation> invocation_of(const std::vector<given>& args, std::string& error)
{
    invocation result;
    for (const given& arg : args) {
        if (arg.is("png")) {
            result.png_path = arg.value;
            continue;
        }
        if (arg.is("tiff")) {
            result.tiff_path = arg.value;
            continue;
        }
        if (arg.is("ports")) {
            result.port_path = arg.value;
            continue;
        }
        for (const event_option& e : events) {
            if (!arg.is(e.name))
                continue;
            // Only events are checked for an empty value. An empty path for png, tiff or ports is
            // stored and equals leaving the option out.
            if (arg.opt->value && arg.value.empty()) {
                error = std::string("option --") + e.name + " needs a file name";
                return std::nullopt;
            }
            result.actions.push_back({e.kind, e.id, arg.value});
        }
    }
    // An import gives back what the classic loads add up: one run does one
    // or the other.
    auto given = [&](int id) {
        return std::any_of(result.actions.begin(), result.actions.end(),
                           [id](const headless_action& a) { return a.what == headless_action::kind::menu && a.id == id; });
    };
    // Tested after the loop, so the conflict is found whichever option came first.
    if (given(shell::id_import) && (given(shell::id_aperture) || given(shell::id_gerber))) {
        error = "--import cannot be given with --aperture or --gerber";
        return std::nullopt;
    }
    return result;
}

}  // namespace app
