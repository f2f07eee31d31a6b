// The front end under signals and failing files, as child processes: it ends
// promptly, stops the plotter, says why, and never loses a good picture.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/disk_folder.h"
#include "support/transcripts.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
using testing_support::stop_lines;

class reliability : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testing_support::fresh_folder("kavrolex-rel-");
        std::ofstream(dir / "one.apl") << "D10 C 1 1 0 F\r\n";
    }
    void TearDown() override
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (stdin_pipe >= 0)
            ::close(stdin_pipe);
        fs::remove_all(dir);
    }

    // Starts `program` in `dir`; stdout and stderr to files, stdin from a
    // pipe the test holds open.
    void start(std::vector<std::string> args, const char* program = KAVROLEX_BINARY)
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        stdin_pipe = fds[1];
    }

    // Waits, at most a minute, until `ready` holds.
    template <class Ready>
    bool wait_for(Ready ready)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    int finish()
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    bool temporary_left() const
    {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                return true;
        return false;
    }

    // The child has a file open in `dir` (named or not) that holds more than
    // a megabyte: it is in the middle of writing the picture.
    bool writing_picture() const
    {
        std::error_code failed;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
            const std::string target = fs::read_symlink(fd.path(), failed).string();
            if (!failed && target.starts_with(dir.string()) && fs::file_size(fd.path(), failed) > (1 << 20) && !failed)
                return true;
        }
        return false;
    }

    // The child's system call while it is blocked, or "running".
    std::string blocked_in() const
    {
        std::string call = slurp("/proc/" + std::to_string(pid) + "/syscall");
        return call.substr(0, call.find(' '));
    }

    // A plot of 20000 x 20000 dots: long enough to be stopped in its middle.
    void write_large_plot() const
    {
        std::ofstream(dir / "large.top") << "%FSLAX23Y23*%\r\nD10*\r\nX0Y0D03*\r\nX20000Y20000D03*\r\n";
    }

    fs::path dir;
    pid_t pid = -1;
    int stdin_pipe = -1;
};

TEST_F(reliability, a_stop_signal_during_a_plot_keeps_the_last_picture)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        write_large_plot();
        std::ofstream(dir / "picture.dat") << "the last good picture";
        start({"--aperture", "one.apl", "--gerber", "large.top", "--plot"});
        ::close(stdin_pipe);  // the console wait goes on at once
        stdin_pipe = -1;
        ASSERT_TRUE(wait_for([&] { return writing_picture(); }));
        ::kill(pid, signal);
        EXPECT_EQ(finish(), 128 + signal);
        const std::string out = slurp(dir / "stdout.txt");
        EXPECT_NE(out.find("marking band # "), std::string::npos);
        EXPECT_EQ(out.find(" plot is done."), std::string::npos);
        EXPECT_TRUE(out.ends_with(stop_lines)) << out.substr(out.size() > 400 ? out.size() - 400 : 0);
        EXPECT_EQ(slurp(dir / "picture.dat"), "the last good picture");
        EXPECT_FALSE(temporary_left());
    }
}

#ifdef KAVROLEX_GUI
// The window unwinds as the headless front end does: the plot stops at its
// next band, the plotter is stopped, and the last good picture stays.
TEST_F(reliability, a_stop_signal_during_a_plot_in_the_window_keeps_the_last_picture)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    write_large_plot();
    std::ofstream(dir / "picture.dat") << "the last good picture";
    start({"--aperture", "one.apl", "--gerber", "large.top", "--plot"}, KAVROLEX_GUI);
    ASSERT_TRUE(wait_for([&] { return writing_picture(); }));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(finish(), 128 + SIGTERM);
    EXPECT_EQ(slurp(dir / "picture.dat"), "the last good picture");
    EXPECT_FALSE(temporary_left());
    EXPECT_EQ(slurp(dir / "stderr.txt").find("message "), std::string::npos);
}

// Nobody answers a scripted window: every box is said on stderr, and a
// refusal or a file failure gives exit status 1.
TEST_F(reliability, the_scripted_window_says_its_message_boxes_and_fails_on_them)
{
    std::ofstream(dir / "small.top") << "%FSLAX23Y23*%\r\nD10*\r\nX0Y0D03*\r\n";
    struct case_ {
        const char* args;
        int status;
        const char* messages;
    };
    const case_ cases[] = {
        {"--plot", 1, "message Help: You must load Apertures first!\n"},
        {"--aperture one.apl --plot", 1, "message Help: You must load Gerber data first!\n"},
        // The events after a file failure are dropped, as on the command line.
        {"--aperture gone.apl --gerber small.top --plot", 1,
         "message Kavrolex: gone.apl: error 2: No such file or directory\n"},
        {"--aperture one.apl --gerber small.top --plot", 0, ""},
    };
    for (const case_& c : cases) {
        const testing_support::run_result run =
            testing_support::run_in(dir, std::string("QT_QPA_PLATFORM=offscreen '") + KAVROLEX_GUI + "' " + c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        std::string messages;
        std::istringstream err(run.err);
        for (std::string line; std::getline(err, line);)
            if (line.starts_with("message "))
                messages += line + "\n";
        EXPECT_EQ(messages, c.messages) << c.args;
    }
    EXPECT_TRUE(fs::exists(dir / "picture.dat"));
}
#endif

TEST_F(reliability, a_killed_plot_leaves_no_temporary_and_the_last_picture)
{
    write_large_plot();
    std::ofstream(dir / "picture.dat") << "the last good picture";
    start({"--aperture", "one.apl", "--gerber", "large.top", "--png", "large.png", "--plot"});
    ::close(stdin_pipe);
    stdin_pipe = -1;
    ASSERT_TRUE(wait_for([&] { return writing_picture(); }));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(finish(), -SIGKILL);
    EXPECT_EQ(slurp(dir / "picture.dat"), "the last good picture");
    EXPECT_FALSE(fs::exists(dir / "large.png"));
    EXPECT_FALSE(temporary_left());
}

// A PNG that cannot be put in place (a folder stands there) fails the plot,
// and picture.dat, written in full by then, is not put in place either.
TEST_F(reliability, a_png_that_cannot_be_committed_keeps_the_last_picture)
{
    std::ofstream(dir / "small.top") << "%FSLAX23Y23*%\r\nD10*\r\nX0Y0D03*\r\n";
    std::ofstream(dir / "picture.dat") << "the last good picture";
    fs::create_directory(dir / "out.png");
    start({"--aperture", "one.apl", "--gerber", "small.top", "--png", "out.png", "--plot"});
    ::close(stdin_pipe);
    stdin_pipe = -1;
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(slurp(dir / "stderr.txt").find("message Kavrolex: out.png: error 21: Is a directory\n"),
              std::string::npos);
    EXPECT_EQ(slurp(dir / "picture.dat"), "the last good picture");
    EXPECT_TRUE(fs::is_directory(dir / "out.png"));
    EXPECT_FALSE(temporary_left());
}

// Reading honours a stop: an endless input ends on the signal, and so does
// an open that blocks (a FIFO no one writes), with 128 + the signal.
TEST_F(reliability, a_stop_signal_ends_an_endless_or_blocked_read)
{
    fs::create_symlink("/dev/zero", dir / "zero.apl");
    ASSERT_EQ(::mkfifo((dir / "fifo.apl").c_str(), 0600), 0);
    const std::string openat = std::to_string(SYS_openat);
    struct blocking_input {
        const char* file;
        int signal;
        bool blocked_in_open;
    };
    for (const blocking_input& input :
         {blocking_input{"zero.apl", SIGTERM, false}, blocking_input{"zero.apl", SIGINT, false},
          blocking_input{"fifo.apl", SIGTERM, true}}) {
        SCOPED_TRACE(input.file);
        start({"--aperture", input.file, "--plot"});
        if (input.blocked_in_open) {
            // Seen twice in a row, so that it is the FIFO's open and no
            // passing one.
            int seen = 0;
            ASSERT_TRUE(wait_for([&] {
                seen = blocked_in() == openat ? seen + 1 : 0;
                return seen >= 2;
            }));
        } else {
            ASSERT_TRUE(wait_for([&] {
                std::error_code failed;
                for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed))
                    if (fs::read_symlink(fd.path(), failed) == "/dev/zero")
                        return true;
                return false;
            }));
        }
        ::kill(pid, input.signal);
        EXPECT_EQ(finish(), 128 + input.signal);
        EXPECT_EQ(slurp(dir / "stderr.txt").find("error"), std::string::npos) << slurp(dir / "stderr.txt");
        ::close(stdin_pipe);
        stdin_pipe = -1;
    }
}

TEST_F(reliability, a_stop_signal_during_the_console_wait_stops_the_plotter)
{
    std::ofstream(dir / "small.top") << "%FSLAX23Y23*%\r\nD10*\r\nX0Y0D03*\r\n";
    start({"--aperture", "one.apl", "--gerber", "small.top"});
    ASSERT_TRUE(wait_for([&] { return slurp(dir / "stdout.txt").ends_with("waiting for you to read this.\n"); }));
    ::kill(pid, SIGINT);
    EXPECT_EQ(finish(), 130);
    EXPECT_TRUE(slurp(dir / "stdout.txt").ends_with(std::string("waiting for you to read this.\n") + stop_lines));
}

TEST_F(reliability, files_that_cannot_be_read_or_written_are_reported)
{
    std::ofstream(dir / "small.top") << "%FSLAX23Y23*%\r\nD10*\r\nX0Y0D03*\r\n";
    fs::create_directory(dir / "picture.dat");  // a picture that cannot be replaced
    start({"--aperture", "one.apl", "--gerber", "small.top", "--plot"});
    ::close(stdin_pipe);
    stdin_pipe = -1;
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(slurp(dir / "stderr.txt").find("message Kavrolex: picture.dat: error 21: Is a directory\n"),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "picture.dat"));
    EXPECT_FALSE(temporary_left());
    EXPECT_TRUE(slurp(dir / "stdout.txt").ends_with(std::string(stop_lines) + stop_lines));

    fs::create_directory(dir / "folder.apl");  // opens, then cannot be read
    start({"--aperture", "folder.apl", "--plot"});
    ::close(stdin_pipe);
    stdin_pipe = -1;
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(slurp(dir / "stderr.txt"), "message Kavrolex: folder.apl: error 21: Is a directory\n");
}

// A file system that fills up part-way through the picture: made where the
// test may mount one (as root, in a mount namespace of its own).
TEST_F(reliability, a_full_file_system_keeps_the_last_picture)
{
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace to make a small file system in";
    write_large_plot();
    const std::string script = "cd '" + dir.string() + "' && mkdir -p full && mount -t tmpfs -o size=4m tmpfs full && "
                               "cp one.apl large.top full/ && cd full && echo 'the last good picture' > picture.dat && "
                               "'" KAVROLEX_BINARY "' --aperture one.apl --gerber large.top --plot </dev/null "
                               ">../stdout.txt 2>../stderr.txt; echo \\$? >../status.txt; "
                               "cp picture.dat ../kept.dat; ls -a >../listing.txt";
    ASSERT_EQ(std::system(("unshare -m sh -c \"" + script + "\"").c_str()), 0);
    EXPECT_EQ(slurp(dir / "status.txt"), "1\n");
    EXPECT_EQ(slurp(dir / "stderr.txt").find("message Kavrolex: picture.dat: error 28: No space left on device"),
              slurp(dir / "stderr.txt").find("message "));
    EXPECT_EQ(slurp(dir / "kept.dat"), "the last good picture\n");
    EXPECT_EQ(slurp(dir / "listing.txt").find(".tmp-"), std::string::npos);
    EXPECT_TRUE(slurp(dir / "stdout.txt").ends_with(std::string(stop_lines) + stop_lines));

    // A folder where no picture can be created at all.
    const std::string read_only = "cd '" + dir.string() + "' && mkdir -p ro && mount -t tmpfs tmpfs ro && "
                                  "cp one.apl large.top ro/ && mount -o remount,ro ro && cd ro && "
                                  "'" KAVROLEX_BINARY "' --aperture one.apl --gerber large.top --plot </dev/null "
                                  ">/dev/null 2>../stderr.txt; echo \\$? >../status.txt";
    ASSERT_EQ(std::system(("unshare -m sh -c \"" + read_only + "\"").c_str()), 0);
    EXPECT_EQ(slurp(dir / "status.txt"), "1\n");
    EXPECT_NE(slurp(dir / "stderr.txt").find("message Kavrolex: picture.dat: error 30: Read-only file system\n"),
              std::string::npos);
}

}  // namespace
