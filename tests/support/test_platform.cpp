/*
 * Connects the program under test to in-memory services. The window double stores what the shell
 * shows and plays the operator, sending commands through the events object it was handed at
 * creation. The fixture brackets each test with resets of the program's global state, since the
 * plot lists and thread counts outlive a fixture object. Its load helpers feed text to the readers
 * through the memory files, and plot_lists turns the resulting global lists into comparable text.
 */
#include "support/test_platform.h"

#include "apertures/aperture_list.h"
#include "device/init.h"
#include "gerber/gerber_reader.h"
#include "gerber/plot_lists.h"
#include "raster/indexed_raster.h"
#include "shell/options.h"
#include "shell/plot_listing.h"

namespace testing_support {

void test_window::create_main_window(const platform::window_layout& s, platform::window_events& e)
{
    // Only pointers are kept, so the layout and the events object must outlive their use here.
    // click and choose dereference events, so neither may run before this call.
    layout = &s;
    events = &e;
    for (const platform::control_layout& control : s.controls) {
        texts[control.id] = std::string(control.text);
        if (control.kind == platform::control_kind::check_box)
            checked[control.id] = false;
    }
}

void test_window::set_text(int id, std::string_view text)
{
    texts[id] = std::string(text);
    status_log.push_back(std::to_string(id) + ": " + std::string(text));
}

std::optional<std::string> test_window::open_file_dialog(std::string_view title, std::string_view pattern)
{
    dialog_patterns.push_back(std::string(title) + ": " + std::string(pattern));
    // An empty queue acts as Cancel, just as a queued nullopt does.
    if (dialog_answers.empty())
        return std::nullopt;
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
}

void test_window::message_box(std::string_view text, std::string_view caption)
{
    messages.push_back(std::string(caption) + ": " + std::string(text));
}

std::optional<std::string> test_window::read_console_line()
{
    ++console_waits;
    while (!during_wait.empty()) {
        // The entry is copied and popped before it runs, so a command that itself reaches a
        // console wait goes on with the next one instead of repeating this one.
        auto [id, file] = during_wait.front();
        during_wait.pop_front();
        choose(id, file);
    }
    return platform::con().read_line();
}

platform::command_result test_window::click(int id)
{
    // Toggled before the notification, so a handler that asks is_checked sees the new state.
    checked[id] = !checked[id];
    return events->command(id);
}

platform::command_result test_window::choose(int id, std::optional<std::string> file)
{
    if (file)
        dialog_answers.push_back(file);
    return events->command(id);
}

// installed is the last member, so the doubles it points to are built before it and destroyed
// after it.
test_platform::test_platform() : installed(platform::services{&console, &card, &heap, &files, &vds}) {}

void kavrolex_test::SetUp()
{
    device::init_proc();
    shell::reset_shell_state();
    // Cleared last, so that output and port traffic from init_proc stay out of what the test
    // checks.
    p.console.clear();
    p.card.clear_log();
}

void kavrolex_test::reset_state()
{
    device::release_program_state();
    shell::reset_shell_state();
    p.console.clear();
}

// The thread counts a test may have fixed go back to the processors' own,
// and the listing to its load.
void kavrolex_test::TearDown()
{
    device::release_program_state();
    shell::reset_shell_state();
    raster::raster_threads.reset();
    shell::listing_threads = 0;
    shell::listing_beside_plot = false;
    gerber::reader_threads = 0;
}

std::string kavrolex_test::take_transcript()
{
    std::string text = p.console.text();
    p.console.clear();
    return text;
}

namespace {

std::int32_t read_from_memory(platform::memory_files& files, const std::string& text,
                              std::int32_t (*read)(apertures::text_reader&))
{
    files.put("input.txt", text);
    platform::file_error error;
    auto file = files.open_read("input.txt", error);
    apertures::text_reader reader(*file);
    return read(reader);
}

}  // namespace

std::int32_t kavrolex_test::load_apertures(const std::string& text)
{
    return read_from_memory(p.files, text, apertures::read_aperture_list);
}

std::int32_t kavrolex_test::load_gerber(const std::string& text)
{
    return read_from_memory(p.files, text, gerber::read_gerber_file);
}

std::string kavrolex_test::plot_lists()
{
    std::string text;
    // Flashes come first whatever the plotting order; within each kind the list order holds. A
    // flash at 100, 200 with D code 10 gives "F 100 200 D10".
    for (const gerber::flash_rec* f = gerber::flash_list.head; f; f = f->next)
        text += "F " + std::to_string(f->x) + " " + std::to_string(f->y) + " D" + std::to_string(f->aperture->d_code) +
                "\n";
    for (const gerber::draw_rec* d = gerber::draw_list.head; d; d = d->next)
        text += "D " + std::to_string(d->x1) + " " + std::to_string(d->y1) + " " + std::to_string(d->x2) + " " +
                std::to_string(d->y2) + " " + std::to_string(d->width) + "\n";
    return text;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without LF still counts, while a final LF adds no empty line: "a\n\nb\n"
        // gives "a", "" and "b", and empty text gives nothing.
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace testing_support
