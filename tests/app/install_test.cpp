// An installation as a user makes one: into a fresh prefix, then the
// installed programs run, the manual pages format without a warning and
// describe every option, and the desktop entry validates.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

using output = testing_support::run_result;

// The suite installs once and its tests share the result through the two static members, since a
// fresh install for each test would only repeat the same work.
class installed : public ::testing::Test {
protected:
    // An assertion is not made here. The result is kept, and SetUp judges it, so each test reports
    // a failed install with the installer's own output.
    static void SetUpTestSuite()
    {
        // The process id keeps two runs at the same time apart. An id can be reused, so a folder
        // left by an earlier run is removed first, or its stale files could pass for installed
        // ones.
        prefix = new fs::path(fs::temp_directory_path() / ("kavrolex-install-" + std::to_string(::getpid())));
        fs::remove_all(*prefix);
        install = run("'" CMAKE_COMMAND "' --install '" KAVROLEX_BUILD "' --prefix '" + prefix->string() + "'");
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*prefix);
        delete prefix;
    }
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes looking for
    // programs that were not installed.
    void SetUp() override { ASSERT_EQ(install.status, 0) << install.out << install.err; }

    // In a folder of its own, without a display.
    static output run(const std::string& command)
    {
        // Each call uses the same folder name, which works because the calls follow one another.
        // What a command writes in its working folder, such as a plot, is gone when run returns.
        const fs::path dir = fs::temp_directory_path() / ("kavrolex-install-run-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        output o = testing_support::run_in(dir, testing_support::without_display + command);
        fs::remove_all(dir);
        return o;
    }
    // Gives the path already in single quotes, ready to be joined into a command. It needs prefix,
    // so it may be called only after SetUpTestSuite.
    static std::string at(const std::string& relative) { return "'" + (*prefix / relative).string() + "'"; }

    static fs::path* prefix;
    static output install;
};

fs::path* installed::prefix = nullptr;
output installed::install;

std::vector<std::string> programs()
{
    std::vector<std::string> all{"kavrolex", "kavrolex-import"};
#ifdef KAVROLEX_GUI
    all.push_back("kavrolex-gui");
#endif
    return all;
}

TEST_F(installed, each_program_runs_from_the_prefix)
{
    for (const std::string& name : programs()) {
        const output version = run(at("bin/" + name) + " --version");
        EXPECT_EQ(version.status, 0) << name;
        EXPECT_EQ(version.out, name + " " KAVROLEX_VERSION "\n");
    }
    // The example job from the installed documentation.
    const std::string examples = (*prefix / "share/doc/kavrolex/examples/").string();
    // Here the quotes are written by hand, because the file name has to be joined to the folder
    // before the closing quote.
    const output job = run(at("bin/kavrolex") + " --aperture '" + examples + "demo.apl' --gerber '" + examples +
                           "demo.top' --plot");
    EXPECT_EQ(job.status, 0) << job.err;
    EXPECT_NE(job.out.find(" plot is done.\n"), std::string::npos);
}

TEST_F(installed, each_manual_page_formats_without_a_warning_and_names_every_option)
{
    for (const std::string& name : programs()) {
        SCOPED_TRACE(name);
        const std::string page = "share/man/man1/" + name + ".1.gz";
        const output text = run("zcat " + at(page));
        ASSERT_EQ(text.status, 0);
        // Compared in full, so the install step may compress the page but not alter its text.
        EXPECT_EQ(text.out, slurp(KAVROLEX_SOURCE "/docs/man/" + name + ".1")) << "installed as written";
        // The pipe's status is groff's alone, but a complaint from either command lands in stderr,
        // which must be empty. The -P options turn off overstriking for bold and underline, so
        // that NAME appears as plain letters.
        const output formatted = run("sh -c \"zcat " + at(page) + " | groff -man -Tutf8 -ww -P-cbou\"");
        EXPECT_EQ(formatted.status, 0);
        EXPECT_EQ(formatted.err, "");
        EXPECT_NE(formatted.out.find("NAME"), std::string::npos);
        EXPECT_EQ(run("man -l " + at(page)).status, 0);

        // Every option of the help, written in the page as \-\-name.
        const std::string help = run(at("bin/" + name) + " --help").out;
        // A set, as the help may mention one option in several places.
        std::set<std::string> options;
        const std::regex option("--([a-z][a-z-]*)");
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
            options.insert((*it)[1]);
        // Without this, a help text that failed to print would leave the loop below with nothing
        // to check, and the test would pass.
        EXPECT_GE(options.size(), 3u) << help;
        for (const std::string& o : options) {
            // The page writes a hyphen as \-, so an option named a-b is looked for as \-\-a\-b.
            std::string escaped;
            for (char c : o)
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(text.out.find("\\-\\-" + escaped), std::string::npos) << "--" << o << " is not in the page";
        }
    }
}

#ifdef KAVROLEX_GUI
TEST_F(installed, the_desktop_entry_validates_and_its_icon_is_there)
{
    const output valid = run("desktop-file-validate " + at("share/applications/kavrolex-gui.desktop"));
    EXPECT_EQ(valid.status, 0);
    // Joined so that a mere warning, on either stream, fails the test even when the status is 0.
    EXPECT_EQ(valid.out + valid.err, "");
    const std::string entry = slurp(*prefix / "share/applications/kavrolex-gui.desktop");
    // The leading newline ties the key to the start of a line. Exec may go on with arguments,
    // while the Icon line must end right after the name.
    EXPECT_NE(entry.find("\nExec=kavrolex-gui"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=kavrolex\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(*prefix / "bin/kavrolex-gui"));
    EXPECT_TRUE(slurp(*prefix / "share/icons/hicolor/scalable/apps/kavrolex.svg").starts_with("<?xml"));
    // The hex escape ends at P, which is no hex digit, so the literal is the byte 0x89 followed by
    // PNG, the start of the PNG signature.
    EXPECT_TRUE(slurp(*prefix / "share/icons/hicolor/128x128/apps/kavrolex.png").starts_with("\x89PNG"));
}
#endif

}  // namespace
