#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "support/disk_folder.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/removal.h"
#include "platform/stdio_console.h"
#include "platform/stop_signal.h"
#include "platform/transcript.h"
#include "platform/window_system.h"

namespace {

TEST(console, numbers_are_right_aligned_and_take_the_room_they_need)
{
    platform::memory_console c;
    c.write_int(750, 8);
    c.write_int(-42, 0);
    c.write_int(123456789, 5);
    c.write_int(-7, 3);
    EXPECT_EQ(c.text(), "     750-42123456789 -7");
}

// A console that has only lines and texts: handed whole lines, it is told
// them one by one.
TEST(console, whole_lines_reach_a_console_as_lines)
{
    class logged final : public platform::console {
    public:
        void write_text(std::string_view text) override { log += "[" + std::string(text) + "]"; }
        void write_int(std::int64_t, int) override {}
        void end_line() override { log += "/"; }
        std::optional<std::string> read_line() override { return std::nullopt; }
        std::string log;
    } c;
    c.write_lines("Flash 1\n\nDraw 2\n");
    EXPECT_EQ(c.log, "[Flash 1]/[]/[Draw 2]/");
    c.write_lines("");
    EXPECT_EQ(c.log, "[Flash 1]/[]/[Draw 2]/");
    platform::memory_console m;
    m.write_text("so far ");
    m.write_lines("Flash 1\nDraw 2\n");
    EXPECT_EQ(m.text(), "so far Flash 1\nDraw 2\n");
}

// The digit loop against the library's conversion, on numbers of every size.
TEST(console, numbers_are_written_as_the_library_writes_them)
{
    std::mt19937_64 rng(20);
    auto reference = [](std::int64_t value, int width) {
        char digits[24];
        const std::string text(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') + text;
    };
    std::vector<std::int64_t> values = {0, -1, 9, 10, -10, INT64_MIN, INT64_MAX, INT16_MIN, INT16_MAX};
    for (int i = 0; i < 20000; ++i)
        values.push_back(static_cast<std::int64_t>(rng()) >> (rng() % 64));
    for (std::int64_t value : values) {
        const int width = static_cast<int>(rng() % 24) - 2;
        char out[64];
        const std::string written(out, platform::put_int(out, value, width));
        ASSERT_EQ(written, reference(value, width)) << value << " in " << width;
    }
}

TEST(console, control_bytes_are_shown_in_caret_notation)
{
    EXPECT_EQ(platform::caret_notation('\r'), "^M");
    EXPECT_EQ(platform::caret_notation('\n'), "^J");
    EXPECT_EQ(platform::caret_notation('\t'), "^I");
    EXPECT_EQ(platform::caret_notation(26), "^Z");
    EXPECT_EQ(platform::caret_notation(127), "^?");
    EXPECT_EQ(platform::caret_notation('Q'), "Q");
    EXPECT_EQ(platform::caret_notation(0xE9), "\xE9");
}

// A stop signal that comes just before the console waits (while its prompt
// is written) ends the wait instead of leaving a read blocked for good. In a
// child of its own, with stdin a pipe that stays open and empty; an alarm
// ends the child, and fails the test, should the wait never return.
TEST(stdio_console, a_stop_that_came_before_the_wait_ends_it)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60);
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0 || ::dup2(pipe_ends[0], STDIN_FILENO) < 0)
            ::_exit(3);
        platform::install_stop_handlers();
        ::raise(SIGTERM);
        platform::stdio_console console;
        try {
            console.read_line();
        } catch (const platform::stop_request& stop) {
            ::_exit(stop.signal == SIGTERM ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(file_dialog, only_a_missing_name_without_extension_gets_the_pattern_s)
{
    platform::memory_files files;
    files.put("plain", "");
    files.put("boards/Top", "");
    struct case_ {
        const char* typed;
        const char* pattern;
        const char* opened;
    };
    const case_ cases[] = {
        {"plain", "*.apl", "plain"},                    // exists as typed
        {"boards/Top", "*.top", "boards/Top"},          // exists as typed, in a folder
        {"list", "*.apl", "list.apl"},                  // missing, no extension
        {"boards/Bottom", "*.top", "boards/Bottom.top"},
        {"Boards.v2/TOP", "*.top", "Boards.v2/TOP.top"},  // a dot in the folder is no extension
        {"Boards.v2/TOP.Gbr", "*.top", "Boards.v2/TOP.Gbr"},  // missing, has an extension
        {"boards/", "*.top", "boards/"},                // no file name
        {"list", "*", "list"},                          // a pattern without extension
        {"", "*.apl", ""},
    };
    for (const case_& c : cases)
        EXPECT_EQ(platform::with_default_extension(c.typed, c.pattern, files), c.opened) << c.typed;
}

TEST(failing_memory, fails_the_chosen_allocation_and_counts_what_is_in_use)
{
    platform::failing_memory heap;
    heap.fail_nth(2);
    void* first = heap.allocate(10);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(heap.allocate(10), nullptr);
    void* third = heap.allocate(5);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(heap.in_use(), 15u);
    heap.set_budget(20);
    EXPECT_EQ(heap.allocate(6), nullptr);
    EXPECT_EQ(heap.report().free, 5);
    heap.release(first, 10);
    heap.release(third, 5);
    EXPECT_EQ(heap.blocks(), 0u);
}

class disk_files_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testing_support::fresh_folder("kavrolex-files-");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    static std::string read(const std::string& name) { return testing_support::slurp(name); }
    std::filesystem::path dir;
};

TEST_F(disk_files_test, open_failures_carry_the_error_number_and_text)
{
    platform::file_error error;
    EXPECT_EQ(platform::disk_files().open_read(path("missing.apl"), error), nullptr);
    EXPECT_EQ(error.number, 2);
    EXPECT_EQ(error.path, path("missing.apl"));
    EXPECT_EQ(error.text, "No such file or directory");

    EXPECT_EQ(platform::disk_files().open_read(path("no/such/dir.apl"), error), nullptr);
    EXPECT_EQ(error.number, 3);

    EXPECT_EQ(platform::disk_files().create(path("no/such/picture.dat"), error), nullptr);
    EXPECT_EQ(error.number, 3);
}

TEST_F(disk_files_test, an_output_file_replaces_the_old_one_only_on_commit)
{
    const std::string target = path("picture.dat");
    std::ofstream(target) << "good old picture";
    platform::file_error error;
    {
        auto abandoned = platform::disk_files().create(target, error);
        ASSERT_TRUE(abandoned);
        EXPECT_FALSE(abandoned->write("half a"));
    }
    EXPECT_EQ(read(target), "good old picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary left behind";

    auto file = platform::disk_files().create(target, error);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->write("new "));
    EXPECT_FALSE(file->write("picture"));
    EXPECT_FALSE(file->commit());
    EXPECT_EQ(read(target), "new picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// A temporary's name beside a name near the file system's limit is too long:
// the commit fails with the system's text and the old file stays.
TEST_F(disk_files_test, a_name_too_long_for_a_temporary_fails_the_commit_and_keeps_the_old_file)
{
    const std::string target = (dir / std::string(250, 'c')).string();
    std::ofstream(target) << "good old picture";
    platform::file_error error;
    auto file = platform::disk_files().create(target, error);
    ASSERT_TRUE(file) << error.text;
    EXPECT_FALSE(file->write("new picture"));
    const platform::file_error failed = file->commit();
    EXPECT_EQ(failed.number, ENAMETOOLONG) << failed.text;
    EXPECT_EQ(read(target), "good old picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary left behind";
}

// The name goes at once, and the process keeps nothing of the file open:
// a large file's last reference is the short-lived child's, a small one's
// goes with the name.
TEST_F(disk_files_test, a_file_removed_without_waiting_is_gone_and_not_held)
{
    auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const std::string old = path("old.dat"), large = path("large.dat");
    std::ofstream(old) << std::string(1 << 20, '*');
    std::ofstream(large) << "*";
    std::filesystem::resize_file(large, platform::handed_from);  // sparse: as large, without the writing
    const auto before = descriptors();
    for (const std::string& file : {old, large}) {
        platform::remove_without_waiting(file);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(descriptors(), before);
    }
    platform::remove_without_waiting(path("never.dat"));  // nothing there: nothing happens
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);
}

}  // namespace
