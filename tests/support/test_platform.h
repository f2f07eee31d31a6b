// Test doubles for every platform service, and a fixture that starts each
// test from the state init_proc leaves.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services.h"
#include "platform/window_system.h"

namespace testing_support {

// A window whose operator is the test: clicks and menu choices are calls,
// file dialogs answer from a queue, and commands queued for the console wait
// run inside it.
class test_window final : public platform::window_system {
public:
    void create_main_window(const platform::window_layout& layout, platform::window_events& events) override;
    void run_event_loop() override {}
    bool is_checked(int id) override { return checked[id]; }
    void set_text(int id, std::string_view text) override;
    std::optional<std::string> open_file_dialog(std::string_view title, std::string_view pattern) override;
    void message_box(std::string_view text, std::string_view caption) override;
    void repaint() override { ++repaints; }
    bool paints() const override { return painted; }
    void show_about() override { ++about_boxes; }
    void progress(int done, int total) override
    {
        progress_log.emplace_back(done, total);
        if (during_progress)
            during_progress();
    }
    void plot_running(bool running) override { plot_log.push_back(running); }
    void show_status(std::string_view text) override { status_bar.emplace_back(text); }
    std::optional<std::string> read_console_line() override;

    // The operator clicks a check box: it toggles, then notifies.
    platform::command_result click(int id);
    // The operator chooses a menu command; `file` answers its file dialog
    // (nothing: Cancel).
    platform::command_result choose(int id, std::optional<std::string> file = std::nullopt);

    const platform::window_layout* layout = nullptr;
    platform::window_events* events = nullptr;
    std::map<int, bool> checked;
    std::map<int, std::string> texts;
    std::vector<std::string> status_log;          // "ID: TEXT" per set_text
    std::vector<std::string> messages;            // "CAPTION: TEXT" per message box
    std::vector<std::string> dialog_patterns;  // "TITLE: PATTERN" per dialog
    std::deque<std::optional<std::string>> dialog_answers;
    // Run inside the next console wait, as (command, file) pairs.
    std::deque<std::pair<int, std::optional<std::string>>> during_wait;
    int repaints = 0;
    bool painted = true;  // false: a window without a screen
    int about_boxes = 0;
    std::vector<std::pair<int, int>> progress_log;
    std::vector<bool> plot_log;          // plot_running calls in order
    std::vector<std::string> status_bar;  // show_status texts in order
    std::function<void()> during_progress;  // run at every progress report
    int console_waits = 0;
};

// A client area of a given size that records what the paint step draws.
class test_painter final : public platform::painter {
public:
    test_painter(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void draw_line(int x1, int y1, int x2, int y2) override { lines.push_back({x1, y1, x2, y2}); }
    void draw_grey(int x, int y, int w, int h, std::span<const std::uint8_t> grey) override
    {
        image = {x, y, w, h, std::vector<std::uint8_t>(grey.begin(), grey.end())};
    }
    void draw_text(int x, int y, std::string_view words) override { texts.push_back({x, y, std::string(words)}); }
    int text_height() const override { return 16; }

    struct line {
        int x1, y1, x2, y2;
    };
    struct grey_image {
        int x = 0, y = 0, w = 0, h = 0;
        std::vector<std::uint8_t> grey;
        std::uint8_t at(int px, int py) const { return grey[static_cast<std::size_t>(py * w + px)]; }
    } image;
    struct text {
        int x, y;
        std::string words;
    };
    std::vector<line> lines;
    std::vector<text> texts;

private:
    int width_, height_;
};

struct test_platform {
    test_platform();

    platform::memory_console console;
    platform::simulated_card card;
    platform::failing_memory heap;
    platform::memory_files files;
    platform::fixed_vds vds{false, platform::vds_registers{0, 0, 0, 0, 0, 0, true}};
    platform::scoped_services installed;
};

// Each test starts after init_proc, with an empty transcript and port log.
class kavrolex_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Back to the state after start-up, for the next case of a table.
    void reset_state();
    // The transcript so far, and then a fresh one.
    std::string take_transcript();
    // Read an aperture list or a Gerber file held in memory.
    std::int32_t load_apertures(const std::string& text);
    std::int32_t load_gerber(const std::string& text);
    // The plot lists as text: "F x y Dn" per flash, then "D x1 y1 x2 y2 w" per draw.
    static std::string plot_lists();

    test_platform p;
};

// Splits a transcript into its lines (without their LF).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace testing_support
