// Outputs committed together on disk, with unnamed temporaries and with
// named ones: all replace their earlier files or none does, and no stop
// leaves a temporary behind for long.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/output_set.h"
#include "support/disk_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

// Runs the same scenarios against two ways of making disk outputs, each reached through a function
// pointer in a table, and judges them by what the folder holds afterwards. An output_set takes
// over files that are written but not yet committed, and its commit puts them at their paths. Both
// kinds share one folder within a test, so a round must leave nothing behind that would upset the
// exact listings of the next.
struct kind {
    const char* name;
    // The killed-writer test also compares this pointer with platform::disk_files to choose which
    // leftovers it expects.
    platform::file_system& (*files)();
};

const kind kinds[] = {{"unnamed temporaries", platform::disk_files},
                      {"named temporaries", platform::disk_files_named_temporaries}};

class output_set_test : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::fresh_folder("kavrolex-outputs-"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Directories count too, so a stray temporary shows up as an extra name in the exact
    // comparisons.
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // A file of the set, written in full.
    std::unique_ptr<platform::output_file> written(platform::file_system& files, const std::string& name,
                                                   const std::string& bytes)
    {
        platform::file_error error;
        auto file = files.create(path(name), error);
        // An ASSERT cannot be used in a function that returns a value, so a failed create is
        // recorded here and the write below is guarded separately.
        EXPECT_TRUE(file) << error.text;
        if (file) {
            EXPECT_FALSE(file->write(bytes));
        }
        return file;
    }

    fs::path dir;
};

TEST_F(output_set_test, every_file_replaces_its_earlier_one_or_none_does)
{
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::ofstream(path("picture.dat")) << "old picture";
        std::ofstream(path("plot.png")) << "old png";

        {
            platform::output_set outputs;
            outputs.join(written(k.files(), "picture.dat", "new picture"));
            outputs.join(written(k.files(), "plot.png", "new png"));
            outputs.join(written(k.files(), "fresh.tif", "new tiff"));
            // Made only after the join, so that creating the file succeeds and the failure first
            // appears in commit.
            fs::create_directory(dir / "fresh.tif");  // the last one cannot take its place
            platform::file_error error = outputs.commit();
            EXPECT_EQ(error.number, 21);
            EXPECT_EQ(error.path, path("fresh.tif"));
        }
        EXPECT_EQ(slurp(dir / "picture.dat"), "old picture");
        EXPECT_EQ(slurp(dir / "plot.png"), "old png");
        EXPECT_TRUE(fs::is_directory(dir / "fresh.tif"));
        EXPECT_EQ(listing(), (std::set<std::string>{"picture.dat", "plot.png", "fresh.tif"}));
        // The next block needs fresh.tif to have no earlier file, so that undoing its commit means
        // removal, while undoing picture.dat means restoring the old bytes.
        fs::remove(dir / "fresh.tif");

        {
            platform::output_set outputs;
            outputs.join(written(k.files(), "fresh.tif", "new tiff"));
            outputs.join(written(k.files(), "picture.dat", "new picture"));
            fs::remove(dir / "plot.png");
            fs::create_directory(dir / "plot.png");
            outputs.join(written(k.files(), "plot.png", "new png"));
            EXPECT_EQ(outputs.commit().number, 21);
        }
        EXPECT_FALSE(fs::exists(dir / "fresh.tif")) << "a file that had no earlier one is taken away again";
        EXPECT_EQ(slurp(dir / "picture.dat"), "old picture");
        fs::remove(dir / "plot.png");

        {
            platform::output_set abandoned;  // a stop before the commit
            abandoned.join(written(k.files(), "picture.dat", "half a"));
        }
        EXPECT_EQ(slurp(dir / "picture.dat"), "old picture");
        EXPECT_EQ(listing(), std::set<std::string>{"picture.dat"});

        // plot.png was removed above, so this commit covers both replacing a file and adding a new
        // one.
        platform::output_set outputs;
        outputs.join(written(k.files(), "picture.dat", "new picture"));
        outputs.join(written(k.files(), "plot.png", "new png"));
        EXPECT_FALSE(outputs.commit());
        EXPECT_EQ(slurp(dir / "picture.dat"), "new picture");
        EXPECT_EQ(slurp(dir / "plot.png"), "new png");
        EXPECT_EQ(listing(), (std::set<std::string>{"picture.dat", "plot.png"}));
        fs::remove(dir / "picture.dat");
        fs::remove(dir / "plot.png");
    }
}

// A process killed while writing: with unnamed temporaries nothing is left;
// a named one is left only until the next file made at that path.
TEST_F(output_set_test, a_killed_writer_leaves_no_temporary_after_the_next_run)
{
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::ofstream(path("picture.dat")) << "old picture";
        // The child reports over this pipe once its file is in progress, so the kill cannot come
        // too early.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::file_error error;
            auto file = k.files().create(path("picture.dat"), error);
            // A returned error converts to true, so this exits when the write fails.
            if (!file || file->write(std::string(1 << 20, '*')))
                ::_exit(1);
            file->expect(64u << 20);
            [[maybe_unused]] ssize_t said = ::write(ready[1], "w", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // If the child exits early, the last write end closes with it and read returns 0, which
        // fails here instead of hanging.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (k.files == platform::disk_files)
            EXPECT_EQ(listing(), std::set<std::string>{"picture.dat"});
        else
            EXPECT_EQ(listing().size(), 2u);

        // A temporary of a live process is not touched.
        const std::string live = "picture.dat.tmp-" + std::to_string(::getppid()) + "-0";
        // This name carries the id of the test's parent process, which is still running, whereas
        // the child's id was freed when waitpid reaped it.
        std::ofstream(path(live)) << "another run's picture";
        platform::file_error error;
        auto next = k.files().create(path("picture.dat"), error);
        ASSERT_TRUE(next);
        // The closing dash keeps id 123 from matching a name such as .tmp-1234-0.
        const std::string dead = ".tmp-" + std::to_string(child) + "-";
        // The new file may have a temporary of its own here, so only the dead child's id is
        // searched for.
        for (const std::string& name : listing())
            EXPECT_EQ(name.find(dead), std::string::npos) << name;
        EXPECT_TRUE(fs::exists(path(live)));
        // Dropped without a commit, so picture.dat must still hold its old bytes below.
        next.reset();
        fs::remove(path(live));
        EXPECT_EQ(slurp(dir / "picture.dat"), "old picture");
    }
}

}  // namespace
