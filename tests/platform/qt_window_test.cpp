// The operator's window on Qt, offscreen: its layout, its command table, the
// dialogs through the seams the tests answer, and the console wait.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "device/init.h"
#include "platform/headless_window.h"
#include "platform/qt/qt_window.h"
#include "platform/services.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/preview.h"
#include "shell/program.h"
#include "support/transcripts.h"

namespace {

using platform::qt::console_window;
using platform::qt::qt_window_system;

// Each test gets its own simulated services and a real Qt window whose three dialog seams are
// replaced by recorders, so no modal box blocks a run. A test queues file names in answers, drives
// the window from a script passed to run, and reads messages, patterns and the console transcript
// afterwards. The original seams are kept, so that a test can put them back and meet the real
// dialogs.
class qt_window_test : public ::testing::Test {
protected:
    qt_window_test()
        : installed(platform::services{&console, &card, &heap, &files, &vds}), window(console)
    {
        // The real seams are copied before the assignments below overwrite them; later there would
        // be nothing left to restore.
        real_choose_file = window.choose_file;
        real_message_box = window.show_message;
        real_about_box = window.show_about_box;
        window.show_message = [this](std::string_view text, std::string_view caption) {
            messages.push_back(std::string(caption) + ": " + std::string(text));
        };
        // Each request takes the next queued answer, and an empty queue gives nullopt, which the
        // commands see as a cancelled dialog. With answers = {"demo"}, the first dialog returns
        // "demo" and the second is cancelled. The request is recorded in patterns either way.
        window.choose_file = [this](std::string_view title, std::string_view pattern) -> std::optional<std::string> {
            patterns.push_back(std::string(title) + ": " + std::string(pattern));
            if (answers.empty())
                return std::nullopt;
            // The name is copied out first, because erasing the front element destroys the string
            // that front() refers to.
            std::string next = answers.front();
            answers.erase(answers.begin());
            return next;
        };
        window.show_about_box = [this] { ++about_boxes; };
        card.preset(0x302, 0x11);
        files.put("demo.apl", "D10 C 5 5 0 F\r\n");
        // D03 flashes at (100, 100); D02 then moves there without drawing and D01 draws to (300,
        // 200). That gives the 1 flash and 1 draw that the status texts and listings of the tests
        // count.
        files.put("demo.top", "%FSLAX23Y23*%\r\nD10*\r\nX100Y100D03*\r\nX100Y100D02*\r\nX300Y200D01*\r\n");
        // RS-274X: a 10-mil pad and a draw of a 20 x 10 mil rectangle.
        files.put("board.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\n%ADD11R,0.0200X0.0100*%\n"
                               "D10*\nX10000Y10000D03*\nD11*\nX12000Y10000D02*\nX15000Y12000D01*\nM02*\n");
    }
    // The program's state outlives run_program, so it is released here for the next test. A
    // destructor body runs before the members are destroyed, so the services are still installed
    // while this happens.
    ~qt_window_test() override { device::release_program_state(); }

    // Runs the program; `script` is called on the event loop once the main
    // window is up.
    void run(std::function<void()> script)
    {
        // The timer is queued before the event loop exists and fires on the loop that run_program
        // starts. That call returns when the program ends, so a script has to close the window or
        // trigger Exit, at once or from a later event, or the test hangs.
        QTimer::singleShot(0, [script] { script(); });
        shell::run_program(window);
    }
    // Runs `then` once the console waits for a line.
    void when_waiting(std::function<void()> then)
    {
        // Arm this before triggering the command that will wait: the trigger does not return until
        // the wait is over, and the timer ticks in the event loop that runs inside the wait. The
        // timer has no parent and must outlive this function, so it is on the heap and disposes of
        // itself.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [this, poll, then] {
            if (!console.waiting())
                return;
            // Stopped before then() is called, because then() may run a whole command with its own
            // event loop, where another tick would call it a second time. deleteLater is used
            // because the timer is still emitting its signal here.
            poll->stop();
            poll->deleteLater();
            then();
        });
        poll->start(5);
    }
    // Answers the next console wait with Enter and runs `then` once the
    // command that waited has returned.
    void after_the_wait(std::function<void()> then)
    {
        // Two polls are needed. The first one runs inside the wait, with the waiting command still
        // below it on the call stack, so then() cannot run there; the second ticks after the typed
        // line has ended the wait and sees waiting() false.
        when_waiting([this, then] {
            console.type_line("");
            auto* poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, [this, poll, then] {
                if (console.waiting())
                    return;
                poll->stop();
                poll->deleteLater();
                then();
            });
            poll->start(5);
        });
    }
    // Drags `urls` onto the main window and drops them there; whether the
    // window took them.
    bool drop(const QList<QUrl>& urls)
    {
        // The events hold a plain pointer to the mime data and do not own it. It can live on the
        // stack because sendEvent delivers at once and returns after the handler is done.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.frame(), &enter);
        // A window that refuses the drag on entry is sent no drop, as in a real drag, so the
        // refusal is the result.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.frame(), &dropped);
        return dropped.isAccepted();
    }
    std::string line_text(int id) const { return window.status_line(id)->text().toStdString(); }
    std::string transcript() const { return console.transcript(); }
    // Runs `then` once `ready` holds, or after a few hundred turns of the
    // event loop when it never does.
    static void settle(std::function<bool()> ready, std::function<void()> then, int turns = 400)
    {
        // Running out of turns still calls then(), so a condition that never holds shows up as a
        // failed expectation in the test and not as a hang.
        if (ready() || turns == 0) {
            then();
            return;
        }
        // Each retry goes back through the event loop for at least a millisecond, which lets
        // queued window events arrive between checks; 400 turns make about 0.4 seconds or more.
        QTimer::singleShot(1, [ready, then, turns] { settle(ready, then, turns - 1); });
    }
    // Runs `then` on the next modal dialog once it is up.
    static void when_modal(std::function<void(QWidget*)> then)
    {
        // A modal dialog blocks the command that opened it in an event loop of its own, and this
        // timer ticks there. It must be armed before the command is triggered, and then() has to
        // dismiss the dialog, or the command does not return.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, then] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            poll->stop();
            poll->deleteLater();
            then(modal);
        });
        poll->start(5);
    }

    console_window console;
    platform::simulated_card card;
    platform::failing_memory heap;
    platform::memory_files files;
    platform::fixed_vds vds{false, platform::vds_registers{0, 0, 0, 0, 0, 0, true}};
    // Members are built in the order they are declared, so the console, card, memory, files and
    // VDS exist before their addresses are installed here. Destruction runs the other way: the
    // window goes first, then this, then the devices. Keep that order when adding members.
    platform::scoped_services installed;
    qt_window_system window;
    // messages holds "caption: text" and patterns "title: pattern", both in the order of the
    // calls; answers is used up from the front.
    std::vector<std::string> messages, patterns, answers;
    int about_boxes = 0;
    // The types are taken from the window's own seams, so these three have to stay below the
    // declaration of window.
    decltype(window.choose_file) real_choose_file;
    decltype(window.show_message) real_message_box;
    decltype(window.show_about_box) real_about_box;
};

TEST_F(qt_window_test, the_window_has_its_title_menu_and_controls)
{
    run([this] {
        QMainWindow* frame = window.frame();
        EXPECT_EQ(frame->windowTitle(), "Kavrolex");
        std::vector<std::string> menus;
        for (QAction* top : frame->menuBar()->actions()) {
            // One string stands for a whole menu: its title and a colon, then a blank and the text
            // of each item, " |" for a separator and "(grayed)" after a disabled item. A change of
            // order, text or enabled state therefore shows in a single comparison.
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

        const auto& layout = shell::main_window_layout();
        // Holds the last check box met, so that the labels between check boxes in the layout are
        // passed over when the tab order is checked.
        QWidget* previous = nullptr;
        for (const platform::control_layout& c : layout.controls) {
            // The two branches give different widget types; casting one of them to QWidget* lets
            // the other convert to it.
            QWidget* w = c.kind == platform::control_kind::check_box ? static_cast<QWidget*>(window.check_box(c.id))
                                                                      : window.status_line(c.id);
            EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.w, c.h)) << c.id;
            EXPECT_TRUE(w->isVisible());
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                EXPECT_EQ(box->text().toStdString(), c.text);
                EXPECT_FALSE(box->isChecked());
                // Masked because a policy may hold more than tab focus: Qt::StrongFocus also has
                // the click bit and must pass.
                EXPECT_EQ(box->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
                // nextInFocusChain also walks widgets that take no focus, so this asks for each
                // check box to follow the one before it directly, in layout order, with no label
                // between them.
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
        // The option has three values: 0 before the box is touched, 2 once it is checked and 1
        // after it is cleared again. A cleared box is therefore not the same as an untouched one.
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
    // The answer has no extension, yet demo.apl is the list that gets read, so the missing ".apl"
    // has to be added on the way.
    answers = {"demo"};
    run([this] {
        window.action(shell::id_plot)->trigger();
        window.action(shell::id_aperture)->trigger();
        window.action(shell::id_plot)->trigger();
        window.action(shell::id_gerber)->trigger();  // cancelled
        window.frame()->close();
    });
    // Two entries for four commands: the refused plots open no dialog, while the cancelled Gerber
    // choice is still recorded.
    EXPECT_EQ(patterns, (std::vector<std::string>{"Open aperture list: *.apl", "Open Gerber file: *.top"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Help: You must load Apertures first!",
                                                   "Help: You must load Gerber data first!"}));
    // The label is compared whole, with its 21 trailing blanks: 20 characters of text and 41 in
    // all.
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
            // Closing waits for a fresh event, after the typed line has let the Gerber command go
            // on. Closed right here, inside the wait, the window would end the command with
            // platform::closed_during_wait.
            QTimer::singleShot(0, [this] { window.frame()->close(); });
        });
        window.action(shell::id_gerber)->trigger();
    });
    const std::string text = transcript();
    // The positions in the transcript prove the nesting: the plot starts after the wait notice and
    // finishes before "Flash ", the listing that the Gerber command writes after its wait.
    const auto wait = text.find("waiting for you to read this.\n");
    const auto plot = text.find("marking band # 1");
    const auto done = text.find(" plot is done.\n");
    const auto listing = text.find("Flash ");
    // find gives npos, the largest value, for a missing line, and that would satisfy wait < plot.
    // Its presence is therefore settled first.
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
    // The second run below must start from the state a new program has, without the apertures and
    // Gerber data the first one loaded.
    device::release_program_state();

    platform::memory_console plain;
    // A copy of the installed set with another console: the headless run uses the same card,
    // memory and files as the window's run, so a difference in the text comes from the front end.
    platform::services headless_set = platform::installed();
    headless_set.con = &plain;
    platform::scoped_services headless_services(headless_set);
    card.clear_log();
    std::ostringstream events;
    // The same three commands in the same order. The file names travel with the actions, so
    // answers is not used here.
    platform::headless_window headless({{platform::headless_action::kind::menu, shell::id_aperture, "demo.apl"},
                                        {platform::headless_action::kind::menu, shell::id_gerber, "demo.top"},
                                        {platform::headless_action::kind::menu, shell::id_plot, {}}},
                                       events);
    shell::run_program(headless);
    EXPECT_EQ(shown, plain.text());
    // Two empty transcripts would also be equal; more than 40 lines show that there was something
    // to compare.
    EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 40);
}

TEST_F(qt_window_test, closing_the_window_during_the_wait_ends_the_program)
{
    answers = {"demo.apl", "demo.top"};
    // Here the window is closed inside the wait itself. The exception unwinds the Gerber command
    // and the program and comes out of run, which is why the whole call stands in the macro.
    EXPECT_THROW(run([this] {
        window.action(shell::id_aperture)->trigger();
        when_waiting([this] { window.frame()->close(); });
        window.action(shell::id_gerber)->trigger();
    }),
                 platform::closed_during_wait);
    // The flag has to be cleared on the way out by exception too, not just when a line is typed.
    EXPECT_FALSE(console.waiting());
    EXPECT_EQ(transcript().find("Flash "), std::string::npos) << "the command ends in its wait";
}

TEST_F(qt_window_test, the_import_reads_a_modern_board_through_its_dialog)
{
    answers = {"demo.apl", "board.gbr"};
    run([this] {
        window.action(shell::id_aperture)->trigger();
        after_the_wait([this] { window.frame()->close(); });
        window.action(shell::id_import)->trigger();
    });
    EXPECT_EQ(patterns, (std::vector<std::string>{"Open aperture list: *.apl", "Import RS-274X file: *.gbr"}));
    EXPECT_EQ(window.status_message()->text().toStdString(),
              "Imported board.gbr: 2 apertures, 1 flashes, 1 draws, 0 fill draws");
    EXPECT_EQ(line_text(310), "2 Apertures read in." + std::string(21, ' '));
    EXPECT_EQ(line_text(173), "1  flashes in plot file.");
    EXPECT_EQ(line_text(177), "1 Diagonal draws in plot file.");
    const std::string text = transcript();
    const auto summary = text.find("Imported board.gbr: 2 apertures, 1 flashes, 1 draws, 0 fill draws\n");
    ASSERT_NE(summary, std::string::npos);
    // The search starts at the summary to skip the line the first aperture load wrote. The next
    // "opening aperture file" must stand directly below it: the summary has 65 characters, its
    // newline is at summary + 65, and the line expected next begins at summary + 66.
    EXPECT_EQ(text.find("opening aperture file\n", summary), summary + text.substr(summary).find('\n') + 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(qt_window_test, files_dropped_on_the_window_are_read_by_what_they_hold)
{
    files.put("modern.top", *files.get("board.gbr"));  // RS-274X saved under the plotter's extension
    std::vector<std::string> classic;
    run([this, &classic] {
        EXPECT_FALSE(drop({QUrl("https://example.com/demo.apl")})) << "only local files are taken";
        EXPECT_TRUE(drop({QUrl::fromLocalFile("demo.apl"), QUrl::fromLocalFile("demo.top")}));
        // Armed after the drop has returned, so the files must be read from a later event and not
        // inside the drop itself; a Gerber wait within the drop would find nobody to type its
        // line.
        after_the_wait([this, &classic] {
            // Copied now, because the import that follows overwrites the same status lines.
            classic = {line_text(310), line_text(173), line_text(174)};
            EXPECT_TRUE(drop({QUrl::fromLocalFile("modern.top")}));
            after_the_wait([this] { window.frame()->close(); });
        });
    });
    EXPECT_EQ(classic, (std::vector<std::string>{"1 Apertures read in." + std::string(21, ' '),
                                                  "1  flashes in plot file.", "0 Degenerate point draws,"}));
    EXPECT_EQ(line_text(310), "2 Apertures read in." + std::string(21, ' ')) << "the import's own list";
    EXPECT_EQ(line_text(177), "1 Diagonal draws in plot file.");
    EXPECT_TRUE(patterns.empty()) << "a dropped file opens no dialog";
    const std::string text = transcript();
    EXPECT_LT(text.find("opening aperture file\n"), text.find(" Gerber numeric format"));
    EXPECT_LT(text.find("Flash "), text.find("Imported modern.top: ")) << "one after the other";
    EXPECT_TRUE(messages.empty());
}

TEST_F(qt_window_test, the_console_is_titled_with_the_program_and_then_inactive)
{
    run([this] { window.frame()->close(); });
    // Qt gives the full path of the running executable, so the expected title depends on where the
    // test was built and cannot be a literal.
    const QString program = QCoreApplication::applicationFilePath();
    EXPECT_EQ(console.window()->windowTitle(), program);
    console.set_inactive();
    EXPECT_EQ(console.window()->windowTitle(), "(Inactive " + program + ")");
    EXPECT_TRUE(console.transcript().starts_with("Init proc\n"));
}


TEST_F(qt_window_test, lines_are_shown_once_control_is_back_in_the_event_loop)
{
    // The first line has D-code 5, which is reported with its line number; the second is valid, so
    // the load goes on past a fault.
    files.put("faults.apl", "D05 C 50 50 0 F\r\nD10 C 5 5 0 F\r\n");
    answers = {"faults.apl"};
    std::string at_start, after_load;
    run([&] {
        // This event was queued before start-up wrote its lines; the next one
        // comes after them.
        QTimer::singleShot(0, [&] {
            // shown() is the text already on display, while transcript() also has lines still to
            // be displayed. The first is read from separate events because the display catches up
            // between them.
            at_start = console.shown();
            window.action(shell::id_aperture)->trigger();
            QTimer::singleShot(0, [&] {
                after_load = console.shown();
                window.frame()->close();
            });
        });
    });
    EXPECT_EQ(at_start, testing_support::start_up_lines);
    EXPECT_EQ(after_load, std::string(testing_support::start_up_lines) + "opening aperture file\n"
                                                                        "Bad D-code number 5 in line 1 of Aperture List.\n");
}

TEST_F(qt_window_test, blocks_of_lines_join_the_line_being_written)
{
    console.write_text("Flash");
    // Traced: "Flash" + " 1" closes the first line, "Draw 2" is whole, and "Dra" stays open. The
    // empty block changes nothing, "w" and " 3" complete "Draw 3", the second newline leaves an
    // empty line, and the number 4 in a width of 3 becomes "  4".
    console.write_lines(" 1\nDraw 2\nDra");
    console.write_lines("");
    console.write_lines("w");
    console.write_lines(" 3\n\n");
    console.write_int(4, 3);
    console.end_line();
    EXPECT_EQ(console.transcript(), "Flash 1\nDraw 2\nDraw 3\n\n  4\n");
    EXPECT_EQ(console.shown(), "") << "shown once control is back in the event loop";
}

TEST_F(qt_window_test, the_wait_brings_the_console_forward_and_the_status_bar_says_so)
{
    answers = {"demo.apl", "demo.top"};
    // The findings are stored and checked after run, because the windows are in these states just
    // while the script is running.
    bool notice_shown = false, console_active = false, input_focused = false, brought_back = false;
    run([&] {
        window.action(shell::id_aperture)->trigger();
        when_waiting([&] {
            notice_shown = window.wait_notice()->isVisible();
            // Activation reaches a window through the window system's queue.
            settle([&] { return console.window()->isActiveWindow(); }, [&] {
                // Asked again because settle also gets here when its turns run out without the
                // window becoming active.
                console_active = console.window()->isActiveWindow();
                auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                input_focused = focused && focused->window() == console.window() && focused->isEnabled();
                // Puts the console behind and out of sight, so that its return can be credited to
                // the click on the notice.
                window.frame()->activateWindow();
                console.window()->close();  // the operator closes it: it hides
                window.wait_notice()->click();
                settle([&] { return console.window()->isActiveWindow(); }, [&] {
                    brought_back = console.window()->isVisible() && console.window()->isActiveWindow();
                    console.type_line("");
                    QTimer::singleShot(0, [this] { window.frame()->close(); });
                });
            });
        });
        window.action(shell::id_gerber)->trigger();
    });
    EXPECT_TRUE(notice_shown);
    EXPECT_TRUE(console_active);
    EXPECT_TRUE(input_focused);
    EXPECT_TRUE(brought_back);
    EXPECT_FALSE(window.wait_notice()->isVisible()) << "the notice goes with the wait";
}

TEST_F(qt_window_test, a_console_the_operator_closed_comes_back_at_the_next_wait_or_write)
{
    answers = {"demo.apl", "demo.top"};
    bool hidden = false, shown_by_write = false, shown_by_wait = false;
    run([&] {
        console.window()->close();
        hidden = !console.window()->isVisible();
        // The trigger returns after the command has written its line, so the console must be
        // visible by the next statement.
        window.action(shell::id_aperture)->trigger();  // writes "opening aperture file"
        shown_by_write = console.window()->isVisible();
        console.window()->close();
        when_waiting([&] {
            shown_by_wait = console.window()->isVisible();
            console.type_line("");
            QTimer::singleShot(0, [this] { window.frame()->close(); });
        });
        window.action(shell::id_gerber)->trigger();
    });
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shown_by_write);
    EXPECT_TRUE(shown_by_wait);
}

TEST_F(qt_window_test, controls_and_menu_take_nothing_during_a_plot)
{
    answers = {"demo.apl", "demo.top"};
    std::vector<std::string> during;
    run([&] {
        window.action(shell::id_aperture)->trigger();
        when_waiting([this] { console.type_line(""); });
        window.action(shell::id_gerber)->trigger();
        // The signal is emitted from within the plot and calls this directly, so the handler sees
        // the window as it is in mid-plot and can try to disturb it.
        QObject::connect(window.progress_bar(), &QProgressBar::valueChanged, [&] {
            // One word for the menu bar and one for each of the three boxes: "menu box box box" if
            // all were enabled, "- - - -" if none is.
            std::string state = window.frame()->menuBar()->isEnabled() ? "menu" : "-";
            for (int id : {shell::id_negative, shell::id_mirror, shell::id_scale}) {
                window.check_box(id)->click();  // dropped: the box is disabled
                state += window.check_box(id)->isEnabled() ? " box" : " -";
            }
            window.frame()->close();  // refused while the plot runs
            during.push_back(state);
        });
        window.action(shell::id_plot)->trigger();
        EXPECT_TRUE(window.frame()->menuBar()->isEnabled());
        EXPECT_TRUE(window.check_box(shell::id_mirror)->isEnabled());
        window.frame()->close();
    });
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.front(), "- - - -");
    EXPECT_FALSE(shell::plot_options.mirror);
    EXPECT_FALSE(window.check_box(shell::id_negative)->isChecked());
    EXPECT_NE(transcript().find(" plot is done.\n"), std::string::npos);
}

TEST_F(qt_window_test, the_status_bar_says_what_each_command_did_and_the_boxes_when_they_act)
{
    answers = {"demo.apl", "demo.top"};
    std::vector<std::string> said;
    // Called after each command, since the next one replaces the status message.
    auto note = [&] { said.push_back(window.status_message()->text().toStdString()); };
    run([&] {
        window.action(shell::id_plot)->trigger();
        note();
        window.action(shell::id_aperture)->trigger();
        note();
        when_waiting([this] { console.type_line(""); });
        window.action(shell::id_gerber)->trigger();
        note();
        window.action(shell::id_plot)->trigger();
        note();
        window.check_box(shell::id_scale)->click();
        note();
        window.frame()->close();
    });
    EXPECT_EQ(said, (std::vector<std::string>{
                        "Plot refused: You must load Apertures first!",
                        "Aperture list demo.apl: 1 apertures read in (faults, if any, are listed in the console)",
                        "Gerber file demo.top: 1 flashes, 1 draws",
                        "Picture written to picture.dat: 800 lines of 700 dots",
                        "Scale on: stored only, the plot does not use it",
                    }));
    // The boxes take effect at different times, and each tool tip has to say its own: Negative at
    // the next plot, Mirror at the next Gerber load, Scale not at all.
    EXPECT_NE(window.check_box(shell::id_negative)->toolTip().indexOf("next plot"), -1);
    EXPECT_NE(window.check_box(shell::id_mirror)->toolTip().indexOf("next Gerber load"), -1);
    EXPECT_NE(window.check_box(shell::id_scale)->toolTip().indexOf("Stored only"), -1);
}

TEST_F(qt_window_test, the_file_dialog_is_the_main_window_s_and_starts_in_the_last_folder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string dir = folder.path().toStdString();
    // The list is in the memory files under the folder's full path; the folder on disk stays
    // empty, so the real dialog has no such file to offer.
    files.put(dir + "/demo.apl", "D10 C 5 5 0 F\r\n");
    // A QSettings without arguments uses the format, path and organization that main set, so the
    // dialog reads this value from the test's own store.
    QSettings().setValue("file_dialog/folder", folder.path());
    window.choose_file = real_choose_file;
    QString title, directory;
    QStringList filters;
    bool owned = false;
    run([&] {
        when_modal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            directory = dialog->directory().absolutePath();
            owned = dialog->parentWidget() == window.frame();
            dialog->selectFile("demo");  // typed without its extension, and no such file
            // accept is protected in QFileDialog but public in QDialog. The cast gets past the
            // access check, and since the function is virtual the file dialog's own version still
            // runs.
            static_cast<QDialog*>(dialog)->accept();  // as the Open button does
        });
        window.action(shell::id_aperture)->trigger();
        window.frame()->close();
    });
    EXPECT_EQ(title, "Open aperture list");
    EXPECT_EQ(filters, (QStringList{"*.apl", "All files (*)"}));
    EXPECT_EQ(directory, folder.path());
    EXPECT_TRUE(owned);
    // One aperture read means that the typed "demo" became the folder's path plus "/demo.apl", the
    // name under which the file was stored.
    EXPECT_EQ(window.status_line(310)->text().toStdString(), "1 Apertures read in." + std::string(21, ' '));
    EXPECT_EQ(QSettings().value("file_dialog/folder").toString(), folder.path());
}

TEST_F(qt_window_test, message_and_about_boxes_are_owned_by_the_main_window)
{
    window.show_message = real_message_box;
    window.show_about_box = real_about_box;
    std::vector<std::string> seen;
    int about_width = 0, about_needs = 0, title_needs = 0;
    run([&] {
        when_modal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // The owner and the icon are written into the text, so a box without the right parent,
            // or with an icon, fails the comparison of strings at the end.
            seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString() +
                           (box->parentWidget() == window.frame() ? " (owned)" : "") +
                           (box->icon() == QMessageBox::NoIcon ? "" : " (icon)"));
            box->accept();
        });
        window.action(shell::id_plot)->trigger();
        // Armed after the first box has been dismissed. when_modal takes whichever dialog is up,
        // so arming both at once would give the message box to both handlers.
        when_modal([&](QWidget* about) {
            for (auto* label : about->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    seen.push_back(label->text().toStdString());
            seen.push_back(about->windowTitle().toStdString() + (about->parentWidget() == window.frame() ? " (owned)" : ""));
            about_width = about->width();
            about_needs = about->minimumSizeHint().width();
            title_needs = about->fontMetrics().horizontalAdvance(about->windowTitle());
            about->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        window.action(shell::id_help_about)->trigger();
        window.frame()->close();
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"Help: You must load Apertures first! (owned)",
                                              "Gerber file Kavrolex program", "Version 9.8.7",
                                              "About Kavrolex (owned)"}));
    // The box must be at least as wide as its contents need and more than 100 pixels wider than
    // its title, measured in the box's own font.
    EXPECT_GE(about_width, about_needs);
    EXPECT_GT(about_width, title_needs + 100);
}

}  // namespace

// The tests need their own main because a QApplication has to exist before any widget, and the
// fixture makes windows for each test.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the QApplication is constructed, so the variable must be
    // set before that line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The About box shows this version, and the test of that box expects "Version 9.8.7".
    QApplication::setApplicationVersion("9.8.7");
    // The dialogs' remembered folder is kept apart from the user's own.
    QTemporaryDir settings;
    // These three settings must come before the first QSettings made without arguments, which
    // takes its format, folder and file name from them. The temporary folder lives until main
    // returns and is then removed with what was written there.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QApplication::setOrganizationName("kavrolex-tests");
    ::testing::InitGoogleTest(&argc, argv);
    // Tests register themselves during static initialization, before main starts, so the one
    // defined below this function runs as well.
    return RUN_ALL_TESTS();
}

namespace {

// A double click on the preview, or Enter on the client area, opens the
// raster loupe on the dots the plot kept; Home fits; the loupe saves
// them as TIFF and PNG; the next plot's dots replace them in it.
TEST_F(qt_window_test, the_preview_opens_the_loupe_on_the_kept_dots)
{
    answers = {"demo.apl", "demo.top"};
    // Failures are collected and compared after run. An assertion that returned from the script
    // early would leave the window open and run would not come back; the one early return below
    // closes the window first.
    std::vector<std::string> problems;
    run([&] {
        window.action(shell::id_aperture)->trigger();
        after_the_wait([&] {
            window.action(shell::id_plot)->trigger();
            auto click = [&](QPoint at) {
                QMouseEvent twice(QEvent::MouseButtonDblClick, at, window.client()->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window.client(), &twice);
            };
            window.client()->grab();  // painted, so that the preview has its place
            click({5, 5});
            if (window.loupe())
                problems.push_back("opened by a click off the preview");
            click({shell::preview_left + 20, shell::preview_top + 20});
            platform::qt::raster_loupe* loupe = window.loupe();
            if (!loupe || !loupe->isVisible() || !loupe->view()) {
                problems.push_back("not opened by a double click");
                window.frame()->close();
                return;
            }
            // Its dots are picture.dat's.
            const platform::dot_bitmap& kept = loupe->view()->raster();
            std::vector<std::string> lines;
            std::istringstream picture(*files.get("picture.dat"));
            for (std::string line; std::getline(picture, line);)
                lines.push_back(line);
            // The file has one line more than the bitmap has rows, ahead of them, so row y of the
            // dots is line y + 1 of the file.
            if (lines.size() != static_cast<std::size_t>(kept.height) + 1)
                problems.push_back("not the picture's lines");
            // The check on problems skips the comparison when the line count is wrong, which keeps
            // the index within lines, and it also ends the loop after the first differing dot. The
            // last four columns are left out: a width of 700 would compare dots 0 to 695.
            for (int y = 0; y < kept.height && problems.empty(); ++y)
                for (int x = 0; x + 4 < kept.width; ++x)
                    if ((lines[static_cast<std::size_t>(y) + 1][static_cast<std::size_t>(x)] == '*') != kept.dot(x, y)) {
                        problems.push_back("dot " + std::to_string(x) + ", " + std::to_string(y) + " differs");
                        break;
                    }
            // Moves the view away from the fitted zoom, so that Home has something to undo. Its
            // result is then held against a direct call of fit().
            loupe->view()->zoom_about(8, 10, 10);
            QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
            QCoreApplication::sendEvent(loupe->canvas(), &home);
            const double fitted = loupe->view()->zoom();
            loupe->view()->fit();
            if (loupe->view()->zoom() != fitted)
                problems.push_back("Home does not fit");

            // Hidden first, so that Enter has to show the loupe again; the same loupe object is
            // reused and the pointer stays good.
            loupe->hide();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(window.client(), &enter);
            if (!loupe->isVisible())
                problems.push_back("not opened by Enter");

            std::vector<std::string> asked;
            // Answers both save commands with "saved", without an extension. The files are looked
            // up below as saved.tif and saved.png, so each command must add its own.
            loupe->choose_save_path = [&](std::string_view caption, std::string_view pattern) {
                asked.push_back(std::string(caption) + ": " + std::string(pattern));
                return std::optional<std::string>("saved");
            };
            loupe->save_tiff_action()->trigger();
            loupe->save_png_action()->trigger();
            if (asked != std::vector<std::string>{"Save as TIFF: *.tif", "Save as PNG: *.png"})
                problems.push_back("not asked for the files");
            const std::string* tiff = files.get("saved.tif");
            const std::string* png = files.get("saved.png");
            // Checks the first bytes: "II*" opens a little-endian TIFF, and byte 0x89 followed by
            // "PNG" opens a PNG.
            if (!tiff || !tiff->starts_with("II*") || !png || !png->starts_with("\x89PNG"))
                problems.push_back("not saved");

            // The corner dot lies in the margin, so it is clear in a positive plot and marked in a
            // negative one. That makes it enough to tell whether the loupe has taken the dots of
            // the second plot.
            if (loupe->view()->raster().dot(0, 0))
                problems.push_back("a margin dot of a positive plot is marked");
            window.check_box(shell::id_negative)->click();
            window.action(shell::id_plot)->trigger();
            // The view is fetched anew, so the check does not depend on the new plot keeping the
            // old view or the reference taken above.
            if (!loupe->view() || !loupe->view()->raster().dot(0, 0))
                problems.push_back("the next plot, a negative, is not shown");
            // Closed directly, because after_the_wait runs this once the Gerber command's wait is
            // over.
            window.frame()->close();
        });
        window.action(shell::id_gerber)->trigger();
    });
    EXPECT_EQ(problems, std::vector<std::string>{});
}

}  // namespace
