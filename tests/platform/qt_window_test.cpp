// The operator's window on Qt, offscreen: its layout, its command table, the
// dialogs through the seams the tests answer, and the console wait.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "device/init.h"
#include "platform/headless_window.h"
#include "platform/qt/qt_window.h"
#include "platform/services.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/program.h"
#include "support/transcripts.h"

namespace {

using platform::qt::console_window;
using platform::qt::qt_window_system;

class qt_window_test : public ::testing::Test {
protected:
    qt_window_test()
        : installed(platform::services{&console, &card, &heap, &files, &vds}), window(console)
    {
        window.show_message = [this](std::string_view text, std::string_view caption) {
            messages.push_back(std::string(caption) + ": " + std::string(text));
        };
        window.choose_file = [this](std::string_view pattern) -> std::optional<std::string> {
            patterns.emplace_back(pattern);
            if (answers.empty())
                return std::nullopt;
            std::string next = answers.front();
            answers.erase(answers.begin());
            return next;
        };
        window.show_about_box = [this] { ++about_boxes; };
        card.preset(0x302, 0x11);
        files.put("demo.apl", "D10 C 5 5 0 F\r\n");
        files.put("demo.top", "%FSLAX23Y23*%\r\nD10*\r\nX100Y100D03*\r\nX100Y100D02*\r\nX300Y200D01*\r\n");
    }
    ~qt_window_test() override { device::release_program_state(); }

    // Runs the program; `script` is called on the event loop once the main
    // window is up.
    void run(std::function<void()> script)
    {
        QTimer::singleShot(0, [script] { script(); });
        shell::run_program(window);
    }
    // Runs `then` once the console waits for a line.
    void when_waiting(std::function<void()> then)
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [this, poll, then] {
            if (!console.waiting())
                return;
            poll->stop();
            poll->deleteLater();
            then();
        });
        poll->start(5);
    }
    std::string transcript() const { return console.transcript(); }

    console_window console;
    platform::simulated_card card;
    platform::failing_memory heap;
    platform::memory_files files;
    platform::fixed_vds vds{false, platform::vds_registers{0, 0, 0, 0, 0, 0, true}};
    platform::scoped_services installed;
    qt_window_system window;
    std::vector<std::string> messages, patterns, answers;
    int about_boxes = 0;
};

TEST_F(qt_window_test, the_window_has_its_title_menu_and_controls)
{
    run([this] {
        QMainWindow* frame = window.frame();
        EXPECT_EQ(frame->windowTitle(), "Kavrolex");
        std::vector<std::string> menus;
        for (QAction* top : frame->menuBar()->actions()) {
            std::string items = top->text().toStdString() + ":";
            for (QAction* item : top->menu()->actions())
                items += item->isSeparator() ? std::string(" |") : " " + item->text().toStdString() + (item->isEnabled() ? "" : "(grayed)");
            menus.push_back(items);
        }
        EXPECT_EQ(menus, (std::vector<std::string>{
                             "&File: &Aperture... &Gerber... &Import RS-274X... | &Plot | E&xit",
                             "&Options: &Negative &Mirror &Fenestrate &Scale",
                             "&Help: &Index               Shift+F1(grayed) &Topic Search    Ctrl+F1(grayed) "
                             "&Glossary(grayed) Using &Help(grayed) | &About Kavrolex...",
                         }));
        for (int id : {141, 142, 143, 144})
            EXPECT_FALSE(window.action(id)->isEnabled());
        EXPECT_TRUE(window.action(145)->isEnabled());
        EXPECT_TRUE(window.action(shell::id_plot)->shortcut().isEmpty());

        const auto& layout = shell::main_window_spec();
        QWidget* previous = nullptr;
        for (const platform::control_spec& c : layout.controls) {
            QWidget* w = c.kind == platform::control_kind::check_box ? static_cast<QWidget*>(window.check_box(c.id))
                                                                      : window.status_line(c.id);
            EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.w, c.h)) << c.id;
            EXPECT_TRUE(w->isVisible());
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                EXPECT_EQ(box->text().toStdString(), c.text);
                EXPECT_FALSE(box->isChecked());
                EXPECT_EQ(box->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
                if (previous) {
                    EXPECT_EQ(previous->nextInFocusChain(), w) << "tab order at " << c.id;
                }
                previous = w;
            } else {
                auto* line = qobject_cast<QLabel*>(w);
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(line->text().toStdString(), c.text);
                EXPECT_TRUE(line->alignment() & Qt::AlignLeft);
                EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
            }
        }
        window.action(shell::id_exit)->trigger();
    });
}

TEST_F(qt_window_test, check_boxes_set_the_plot_options_and_exit_asks_nothing)
{
    run([this] {
        EXPECT_EQ(shell::plot_options.scale, 0);
        window.check_box(shell::id_scale)->click();
        EXPECT_EQ(shell::plot_options.scale, 2);
        window.check_box(shell::id_scale)->click();
        EXPECT_EQ(shell::plot_options.scale, 1);
        window.check_box(shell::id_negative)->click();
        EXPECT_TRUE(shell::plot_options.negative);
        window.action(shell::id_options_negative)->trigger();  // the menu item changes nothing
        EXPECT_TRUE(window.check_box(shell::id_negative)->isChecked());
        window.action(shell::id_help_about)->trigger();
        window.action(shell::id_exit)->trigger();
    });
    EXPECT_EQ(about_boxes, 1);
    EXPECT_TRUE(messages.empty()) << "closing asks no question";
    EXPECT_FALSE(window.frame()->isVisible());
    EXPECT_TRUE(transcript().ends_with(testing_support::stop_lines));
}

TEST_F(qt_window_test, dialogs_and_message_boxes_go_through_the_window)
{
    answers = {"demo"};
    run([this] {
        window.action(shell::id_plot)->trigger();
        window.action(shell::id_aperture)->trigger();
        window.action(shell::id_plot)->trigger();
        window.action(shell::id_gerber)->trigger();  // cancelled
        window.frame()->close();
    });
    EXPECT_EQ(patterns, (std::vector<std::string>{"*.apl", "*.top"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Help: You must load Apertures first!",
                                                   "Help: You must load Gerber data first!"}));
    EXPECT_EQ(window.status_line(310)->text().toStdString(), "1 Apertures read in." + std::string(21, ' '));
}

TEST_F(qt_window_test, a_plot_chosen_during_the_console_wait_runs_inside_it)
{
    answers = {"demo.apl", "demo.top"};
    run([this] {
        window.action(shell::id_aperture)->trigger();
        when_waiting([this] {
            window.action(shell::id_plot)->trigger();  // runs to its end here
            console.type_line("");
            QTimer::singleShot(0, [this] { window.frame()->close(); });
        });
        window.action(shell::id_gerber)->trigger();
    });
    const std::string text = transcript();
    const auto wait = text.find("waiting for you to read this.\n");
    const auto plot = text.find("marking band # 1");
    const auto done = text.find(" plot is done.\n");
    const auto listing = text.find("Flash ");
    ASSERT_NE(plot, std::string::npos);
    EXPECT_LT(wait, plot);
    EXPECT_LT(done, listing);
    EXPECT_NE(files.get("picture.dat"), nullptr);
    EXPECT_FALSE(window.progress_bar()->isVisible());
}

TEST_F(qt_window_test, the_console_shows_the_transcript_the_headless_front_end_prints)
{
    answers = {"demo.apl", "demo.top"};
    run([this] {
        window.action(shell::id_aperture)->trigger();
        when_waiting([this] { console.type_line("read it"); });
        window.action(shell::id_gerber)->trigger();
        window.action(shell::id_plot)->trigger();
        window.action(shell::id_exit)->trigger();
    });
    const std::string shown = transcript();
    device::release_program_state();

    platform::memory_console plain;
    platform::services headless_set = platform::installed();
    headless_set.con = &plain;
    platform::scoped_services headless_services(headless_set);
    card.clear_log();
    std::ostringstream events;
    platform::headless_window headless({{platform::headless_action::kind::menu, shell::id_aperture, "demo.apl"},
                                        {platform::headless_action::kind::menu, shell::id_gerber, "demo.top"},
                                        {platform::headless_action::kind::menu, shell::id_plot, {}}},
                                       events);
    shell::run_program(headless);
    EXPECT_EQ(shown, plain.text());
    EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 40);
}

TEST_F(qt_window_test, closing_the_window_during_the_wait_ends_the_program)
{
    answers = {"demo.apl", "demo.top"};
    int ended = 0;
    window.closed_during_wait = [&ended] { ++ended; };
    run([this] {
        window.action(shell::id_aperture)->trigger();
        when_waiting([this] { window.frame()->close(); });
        window.action(shell::id_gerber)->trigger();
    });
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(console.waiting());
}

TEST_F(qt_window_test, the_console_is_titled_with_the_program_and_then_inactive)
{
    run([this] { window.frame()->close(); });
    const QString program = QCoreApplication::applicationFilePath();
    EXPECT_EQ(console.window()->windowTitle(), program);
    console.set_inactive();
    EXPECT_EQ(console.window()->windowTitle(), "(Inactive " + program + ")");
    EXPECT_TRUE(console.transcript().starts_with("Init proc\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
