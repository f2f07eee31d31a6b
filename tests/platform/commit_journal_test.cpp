// A commit stopped after any one of its steps, as by a kill, and then found
// by the next run: every set of outputs is left all earlier files or all new
// ones, and no name of the dead run stays. In memory for every step of the
// commit and of the recovery, and on disk with a child killed by SIGKILL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/commit_journal.h"
#include "platform/output_set.h"
#include "support/disk_folder.h"

namespace {

namespace fs = std::filesystem;

// The outputs of one run, the first two in different folders; an empty
// earlier one has no earlier file.
struct layout {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> earlier;
};

const layout layouts[] = {
    {"two, both with earlier files", {"a/picture.dat", "b/plot.png"}, {"old picture", "old png"}},
    {"two, neither with one", {"a/picture.dat", "b/plot.png"}, {"", ""}},
    {"three, all with earlier files",
     {"a/picture.dat", "b/plot.png", "a/plot.tif"},
     {"old picture", "old png", "old tiff"}},
    {"three, the first and the last new", {"a/picture.dat", "b/plot.png", "a/plot.tif"}, {"", "old png", ""}},
};

// The changes of a commit before its first output is touched: the journals,
// then the temporaries named (unnamed ones on disk).
std::size_t before_placing(const layout& set) { return 2 * set.paths.size(); }

std::string new_bytes(std::size_t i) { return "new " + std::to_string(i); }

// What the outputs hold, each read by `read` (nullopt: no file), all but
// the one at `skip`.
template <class Read>
void expect_whole(const layout& set, Read read, bool must_be_new, std::size_t skip = SIZE_MAX)
{
    std::vector<std::optional<std::string>> now, before, after;
    for (std::size_t i = 0; i < set.paths.size(); ++i) {
        if (i == skip)
            continue;
        now.push_back(read(set.paths[i]));
        before.push_back(set.earlier[i].empty() ? std::nullopt : std::optional(set.earlier[i]));
        after.push_back(new_bytes(i));
    }
    if (must_be_new)
        EXPECT_EQ(now, after) << "a finished commit is kept";
    else
        EXPECT_TRUE(now == before || now == after) << "a mixed set";
}

// A run's commit in memory, stopped after `steps` changes; whether it ran to
// its end.
bool commit_in_memory(platform::memory_files& files, const layout& set, std::size_t steps)
{
    platform::output_set outputs;
    for (std::size_t i = 0; i < set.paths.size(); ++i) {
        platform::file_error error;
        auto file = files.create(set.paths[i], error);
        EXPECT_TRUE(file && !file->write(new_bytes(i)));
        outputs.join(std::move(file));
    }
    std::size_t asked = 0;
    files.before_change = [&] { return asked++ < steps; };
    [[maybe_unused]] platform::file_error ignored = outputs.commit();
    files.before_change = nullptr;
    return asked <= steps;
}

// The next run makes one file at `path`, which finds what is left.
void next_run_beside(platform::memory_files& files, const std::string& path, long pid)
{
    files.process = pid;
    platform::file_error error;
    EXPECT_TRUE(files.create(path, error));
}

// A run in one folder finds every name of the commit but journals in other
// folders: those the commit had written before it was stopped (nothing else
// named yet), or not yet removed after its commit point. Each waits for a
// run in its own folder.
void expect_only_other_folders_journals(const std::vector<std::string>& left, const std::string& other_folder)
{
    for (const std::string& name : left)
        EXPECT_TRUE(name.starts_with(other_folder) && name.ends_with(".journal")) << name;
}

std::vector<std::string> temporaries(const platform::memory_files& files)
{
    std::vector<std::string> left;
    for (const std::string& path : files.paths())
        if (path.find(".tmp-") != std::string::npos)
            left.push_back(path);
    return left;
}

platform::memory_files earlier_files(const layout& set)
{
    platform::memory_files files;
    files.process = 10;
    for (std::size_t i = 0; i < set.paths.size(); ++i)
        if (!set.earlier[i].empty())
            files.put(set.paths[i], set.earlier[i]);
    return files;
}

TEST(commit_journal, a_commit_stopped_after_any_step_is_made_whole_by_the_next_run)
{
    for (const layout& set : layouts) {
        bool finished = false;
        for (std::size_t k = 0; !finished; ++k) {
            SCOPED_TRACE(std::string(set.name) + ", stopped after change " + std::to_string(k));
            platform::memory_files files = earlier_files(set);
            finished = commit_in_memory(files, set, k);
            const auto read = [&](const std::string& path) {
                const std::string* bytes = files.get(path);
                return bytes ? std::optional(*bytes) : std::nullopt;
            };
            // Found from the second folder alone.
            next_run_beside(files, set.paths[1], 11);
            expect_whole(set, read, finished);
            expect_only_other_folders_journals(temporaries(files), "a/");
            for (const std::string& path : set.paths)
                next_run_beside(files, path, 11);
            EXPECT_EQ(temporaries(files), std::vector<std::string>{});
            expect_whole(set, read, finished);
        }
    }
}

// Also: a run that commits one of the outputs anew after an unfinished
// recovery (or none) keeps it, whatever a later recovery finds.
TEST(commit_journal, a_recovery_stopped_after_any_step_is_finished_by_the_run_after)
{
    for (const layout& set : layouts) {
        bool finished = false;
        for (std::size_t k = 0; !finished; ++k) {
            platform::memory_files killed = earlier_files(set);
            finished = commit_in_memory(killed, set, k);
            bool recovered = false;
            for (std::size_t j = 0; !recovered; ++j) {
                SCOPED_TRACE(std::string(set.name) + ", commit stopped after change " + std::to_string(k) +
                             ", its recovery after change " + std::to_string(j));
                platform::memory_files files = killed;
                std::size_t asked = 0;
                files.before_change = [&] { return asked++ < j; };
                next_run_beside(files, set.paths.front(), 11);
                files.before_change = nullptr;
                recovered = asked <= j;

                files.process = 12;
                platform::file_error error;
                auto later = files.create(set.paths[1], error);
                ASSERT_TRUE(later && !later->write("later") && !later->commit());
                for (const std::string& path : set.paths)
                    next_run_beside(files, path, 13);
                EXPECT_EQ(temporaries(files), std::vector<std::string>{});
                ASSERT_TRUE(files.get(set.paths[1]));
                EXPECT_EQ(*files.get(set.paths[1]), "later");
                expect_whole(
                    set,
                    [&](const std::string& path) {
                        const std::string* bytes = files.get(path);
                        return bytes ? std::optional(*bytes) : std::nullopt;
                    },
                    finished, 1);
            }
        }
    }
}

// A journal cut short (a power loss before its bytes reached the disk) is
// never read as whole: its folder's names are kept until a whole journal of
// the same commit is found.
TEST(commit_journal, a_journal_cut_short_is_never_taken_for_a_whole_one)
{
    const layout& set = layouts[0];
    const std::size_t first_placed = before_placing(set) + 2;  // and the first aside and rename
    platform::memory_files killed = earlier_files(set);
    ASSERT_FALSE(commit_in_memory(killed, set, first_placed));
    ASSERT_EQ(*killed.get(set.paths[0]), new_bytes(0));
    std::string journal_b;
    for (const std::string& path : killed.paths())
        if (path.starts_with("b/") && path.ends_with(".journal"))
            journal_b = path;
    ASSERT_FALSE(journal_b.empty());
    const std::string whole = *killed.get(journal_b);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        platform::memory_files files = killed;
        files.put(journal_b, whole.substr(0, cut));
        const std::vector<std::string> before = files.paths();
        next_run_beside(files, set.paths[1], 11);
        EXPECT_EQ(files.paths(), before);
        next_run_beside(files, set.paths[0], 11);
        EXPECT_EQ(*files.get(set.paths[0]), set.earlier[0]);
        EXPECT_EQ(*files.get(set.paths[1]), set.earlier[1]);
        EXPECT_EQ(temporaries(files), std::vector<std::string>{});
    }
}

TEST(commit_journal, a_live_process_s_commit_is_never_touched)
{
    const layout& set = layouts[2];
    platform::memory_files files = earlier_files(set);
    ASSERT_FALSE(commit_in_memory(files, set, before_placing(set) + 3));
    files.others_alive.insert(10);
    std::map<std::string, std::string> before;
    for (const std::string& path : files.paths())
        before[path] = *files.get(path);
    for (const std::string& path : set.paths)
        next_run_beside(files, path, 11);
    std::map<std::string, std::string> after;
    for (const std::string& path : files.paths())
        after[path] = *files.get(path);
    EXPECT_EQ(after, before);
}

// On disk: a child commits and is killed by SIGKILL before its change k (or
// stops there, alive, until told); the parent is the next run.
class commit_on_disk : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::fresh_folder("kavrolex-journal-"); }
    void TearDown() override { fs::remove_all(dir); }

    std::string at(const std::string& path) const { return (dir / path).string(); }

    void put_earlier(const layout& set) const
    {
        for (const char* folder : {"a", "b"}) {
            fs::remove_all(dir / folder);
            fs::create_directory(dir / folder);
        }
        for (std::size_t i = 0; i < set.paths.size(); ++i)
            if (!set.earlier[i].empty())
                std::ofstream(at(set.paths[i])) << set.earlier[i];
    }

    // The child's commit, killed before change `k` or, with `live`, paused
    // there; its pid, and whether the commit ran to its end (then the child
    // has ended).
    pid_t start_commit(platform::file_system& files, const layout& set, std::size_t k, bool live, bool& finished)
    {
        int said[2];
        EXPECT_EQ(::pipe(said), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(said[0]);
            platform::output_set outputs;
            for (std::size_t i = 0; i < set.paths.size(); ++i) {
                platform::file_error error;
                auto file = files.create(at(set.paths[i]), error);
                if (!file || file->write(new_bytes(i)))
                    ::_exit(2);
                outputs.join(std::move(file));
            }
            std::size_t asked = 0;
            platform::disk_names().before_change = [&] {
                if (asked++ == k) {
                    if (!live)
                        ::raise(SIGKILL);
                    [[maybe_unused]] ssize_t n = ::write(said[1], "k", 1);
                    ::pause();
                }
                return true;
            };
            ::_exit(outputs.commit() ? 1 : 0);
        }
        ::close(said[1]);
        char byte = 0;
        const bool paused = ::read(said[0], &byte, 1) == 1;
        ::close(said[0]);
        int status = 0;
        if (!paused) {
            EXPECT_EQ(::waitpid(child, &status, 0), child);
        }
        finished = !paused && WIFEXITED(status);
        if (finished) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else if (!live) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        return child;
    }

    // This process's run: one file made at `path`, left unwritten.
    static void next_run_beside(platform::file_system& files, const std::string& path)
    {
        platform::file_error error;
        EXPECT_TRUE(files.create(path, error)) << error.text;
    }

    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                left.push_back(entry.path().string());
        return left;
    }

    void expect_whole_on_disk(const layout& set, bool must_be_new) const
    {
        expect_whole(
            set,
            [&](const std::string& path) {
                return fs::exists(at(path)) ? std::optional(testing_support::slurp(at(path))) : std::nullopt;
            },
            must_be_new);
    }

    fs::path dir;
};

struct kind {
    const char* name;
    platform::file_system& (*files)();
};

const kind kinds[] = {{"unnamed temporaries", platform::disk_files},
                      {"named temporaries", platform::disk_files_named_temporaries}};

TEST_F(commit_on_disk, a_child_killed_before_any_change_leaves_a_whole_set_after_the_next_run)
{
    for (const kind& kind : kinds)
        for (const layout& set : layouts) {
            bool finished = false;
            for (std::size_t k = 0; !finished; ++k) {
                SCOPED_TRACE(std::string(kind.name) + ", " + set.name + ", killed before change " + std::to_string(k));
                put_earlier(set);
                start_commit(kind.files(), set, k, false, finished);
                next_run_beside(kind.files(), at(set.paths[1]));
                expect_whole_on_disk(set, finished);
                // A named temporary, made before the commit, is found only
                // beside its own path until the journals list it.
                if (kind.files == platform::disk_files || k >= set.paths.size())
                    expect_only_other_folders_journals(temporaries(), at("a/"));
                for (const std::string& path : set.paths)
                    next_run_beside(kind.files(), at(path));
                EXPECT_EQ(temporaries(), std::vector<std::string>{});
                expect_whole_on_disk(set, finished);
            }
        }
}

TEST_F(commit_on_disk, a_live_child_s_commit_is_left_alone_until_it_is_killed)
{
    const layout& set = layouts[2];
    put_earlier(set);
    bool finished = false;
    const pid_t child = start_commit(platform::disk_files(), set, before_placing(set) + 3, true, finished);
    ASSERT_FALSE(finished);
    const std::vector<std::string> before = temporaries();
    EXPECT_FALSE(before.empty());
    for (const std::string& path : set.paths)
        next_run_beside(platform::disk_files(), at(path));
    EXPECT_EQ(temporaries(), before);
    EXPECT_EQ(testing_support::slurp(at(set.paths[0])), new_bytes(0)) << "the child's first output is placed";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    next_run_beside(platform::disk_files(), at(set.paths[1]));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    expect_whole_on_disk(set, false);
    EXPECT_EQ(testing_support::slurp(at(set.paths[0])), set.earlier[0]) << "rolled back";
}

}  // namespace
