/*
 * Checks that leaving the listing of a loaded plot file to be written beside the plot changes
 * nothing an operator can see. Each script of operator steps is run twice from a reset state, once
 * with the listing written at load and once with it left over, and the two outcomes are compared
 * whole. A further test looks inside a single plot, to see that its lines are held back until the
 * listing is out. The mode is set through global shell options, so it must be chosen before the
 * window is made and the files are loaded.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/stop_signal.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/plot_listing.h"
#include "support/test_platform.h"

namespace {

using testing_support::kavrolex_test;
using testing_support::test_window;

// What the operator does, and what the program then shows and writes.
struct step {
    // The meaning of id depends on the kind: a menu command for choose, a control for click, a
    // count of progress calls for stop_at_band. A drop reads only the file name.
    enum class kind { choose, click, drop, stop_at_band } what;
    int id = 0;
    std::string file;
};
// Everything compared between two runs: console text, status lines, messages, the picture file,
// and whether a stop request ended the steps.
struct outcome {
    std::string transcript;
    std::vector<std::string> status_log, messages;
    std::string picture;
    bool stopped = false;

    // The comparison is memberwise, so a field added to this struct is compared as well.
    bool operator==(const outcome&) const = default;
};

// Where two long transcripts part: a few lines of each from there on.
std::string parting(const std::string& a, const std::string& b)
{
    // The four-iterator form stops at the end of the shorter string, so a transcript that is only
    // the beginning of the other still counts as different. An empty result means the two are
    // equal.
    const auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (in_a == a.end() && in_b == b.end())
        return "";
    const auto at = static_cast<std::size_t>(in_a - a.begin());
    const std::size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    return "at byte " + std::to_string(at) + ":\n" + a.substr(from, 160) + "\n  against\n" + b.substr(from, 160);
}

class listing_beside_plot_test : public kavrolex_test {
protected:
    void SetUp() override
    {
        kavrolex_test::SetUp();
        // Enough lines for several blocks of the listing, on a small plot.
        std::string plot = "%FSLAX23Y23*%\r\nD11*\r\n";
        // The flashes cover x 100 to 999 and y 100 to 599. The first is at 100,100 with the 11-mil
        // D11, and the tests look for it as the listing's first line.
        for (int i = 0; i < 20000; ++i)
            plot += "X" + std::to_string(100 + i % 900) + "Y" + std::to_string(100 + i / 40) + "D03*\r\n";
        plot += "D10*\r\n";
        // The strides 37 and 11 scatter the end points over x 100 to 899 and y 100 to 599, so the
        // draws run in many directions.
        for (int i = 0; i < 9000; ++i)
            plot += "X" + std::to_string(100 + (i * 37) % 800) + "Y" + std::to_string(100 + (i * 11) % 500) + "D01*\r\n";
        p.files.put("a.apl", "D10 C 3 3 0 F\r\nD11 C 11 11 0 F\r\n");
        p.files.put("plot.top", plot);
        p.files.put("other.top", "D11*\r\nX500Y500D03*\r\n");
    }

    // The steps from start-up to the window's closing, the listing left for
    // the plot or not.
    outcome run(const std::vector<step>& steps, bool beside)
    {
        // Both runs of a script must start from the same global state, or their outcomes could not
        // be compared.
        reset_state();
        shell::listing_beside_plot = beside;
        shell::listing_threads = 3;
        // A script that never plots still needs a picture to read back at the end, and this text
        // also replaces the picture left by the run before.
        p.files.put("picture.dat", "none yet");
        test_window win;
        outcome out;
        {
            // The window is made inside this block so that it is destroyed before the transcript
            // is taken. A listing still left over at that point has to come out as the window
            // closes.
            std::optional<shell::main_window> window(win);
            for (const step& s : steps) {
                // Each step gets a line of console input, for a step that stops to wait for the
                // operator.
                p.console.add_input("ok");
                try {
                    if (s.what == step::kind::click)
                        win.click(s.id);
                    else if (s.what == step::kind::choose)
                        win.choose(s.id, s.file.empty() ? std::nullopt : std::optional<std::string>(s.file));
                    else if (s.what == step::kind::drop)
                        win.events->open_file(s.file);
                    else
                        stop_during_plot(win, s.id);
                } catch (const platform::stop_request&) {
                    // The remaining steps are dropped, but the window still closes in the usual
                    // way and its output is collected.
                    out.stopped = true;
                    break;
                }
            }
            if (beside && !out.stopped) {
                // The flag and the console must agree in both directions: a listing marked as left
                // has shown no flash yet, and one no longer marked has. After a stop this is not
                // checked.
                EXPECT_EQ(p.console.text().find("Flash") == std::string::npos, shell::listing_left)
                    << "a listing left over is not yet on the console";
            }
        }  // the window closes
        out.transcript = take_transcript();
        out.status_log = win.status_log;
        out.messages = win.messages;
        out.picture = *p.files.get("picture.dat");
        return out;
    }

    static void stop_during_plot(test_window& win, int band)
    {
        // Throws from inside the plot once the progress log holds the given number of entries. The
        // exception has to pass through the menu command to reach the handler in run.
        win.during_progress = [&win, band] {
            if (static_cast<int>(win.progress_log.size()) == band)
                throw platform::stop_request{2};
        };
        win.choose(shell::id_plot);
    }
};

TEST_F(listing_beside_plot_test, the_transcript_and_the_outputs_are_those_of_a_listing_at_load)
{
    const step apertures{step::kind::choose, shell::id_aperture, "a.apl"};
    const step load{step::kind::choose, shell::id_gerber, "plot.top"};
    const step plot{step::kind::choose, shell::id_plot, ""};
    const std::vector<std::pair<const char*, std::vector<step>>> scripts = {
        {"load and plot", {apertures, load, plot}},
        {"load, plot, plot again", {apertures, load, plot, plot}},
        {"a check box between", {apertures, load, {step::kind::click, shell::id_negative, ""}, plot}},
        {"a second load between", {apertures, load, {step::kind::choose, shell::id_gerber, "other.top"}, plot}},
        {"a plot file dropped on the window", {apertures, load, {step::kind::drop, 0, "other.top"}, plot}},
        {"a stop in the middle of the plot", {apertures, load, {step::kind::stop_at_band, 3, ""}}},
        {"no plot before the window closes", {apertures, load}},
        {"a refused plot, then a plot", {plot, apertures, load, plot}},
    };
    for (const auto& [name, steps] : scripts) {
        const outcome at_load = run(steps, false);
        const outcome beside = run(steps, true);
        // Guards the comparisons below, which would also hold if both runs had listed nothing.
        EXPECT_NE(at_load.transcript.find("Flash     100    100   11\n"), std::string::npos) << name;
        EXPECT_EQ(beside.stopped, at_load.stopped) << name;
        EXPECT_EQ(beside.transcript.size(), at_load.transcript.size()) << name;
        // The size and the first difference are reported before the full comparison, so that a
        // failure shows a short excerpt instead of two very long transcripts.
        EXPECT_EQ(parting(beside.transcript, at_load.transcript), "") << name;
        EXPECT_TRUE(beside == at_load) << name << ": the status lines, messages or picture differ";
    }
}

// The listing is made and written on threads of its own while the plot
// runs, the plot's lines held on a console of their own until it is out.
TEST_F(listing_beside_plot_test, the_plot_runs_while_the_listing_is_written)
{
    shell::listing_beside_plot = true;
    shell::listing_threads = 3;
    test_window win;
    shell::main_window window(win);
    p.console.add_input("ok");
    win.choose(shell::id_aperture, "a.apl");
    win.choose(shell::id_gerber, "plot.top");
    // At this point the load has ended with its prompt. Taking the transcript empties the console,
    // so the text checked after the plot begins with the listing.
    EXPECT_TRUE(take_transcript().ends_with("waiting for you to read this.\n"));
    int held = 0;
    // Counts the progress calls during which the current console is not the platform's own. The
    // count must equal the number of calls, so the plot never had the real console at any of them.
    win.during_progress = [&] { held += &platform::con() != &p.console; };
    win.choose(shell::id_plot);
    EXPECT_EQ(held, static_cast<int>(win.progress_log.size()));
    EXPECT_EQ(&platform::con(), &p.console) << "the console is given back";
    const std::string text = take_transcript();
    EXPECT_TRUE(text.starts_with("Flash     100    100   11\n"));
    // The last draw of the listing stands before the first band line, so the plot's held lines
    // come out only after the whole listing.
    EXPECT_LT(text.rfind("Draw"), text.find("marking band # 1"));
    EXPECT_NE(text.find(" plot is done.\n"), std::string::npos);
}

}  // namespace
