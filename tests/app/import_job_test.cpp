// kavrolex-import's pair on disk: it never writes over its input, never
// leaves a mixed pair, and a stop leaves no temporary.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/import_job.h"
#include "platform/files.h"
#include "platform/stop_signal.h"
#include "support/disk_folder.h"
#include "support/sanitizers.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

constexpr const char* board =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX10000Y10000D03*\nX12000Y10000D02*\nX15000Y12000D01*\nM02*\n";

class import_job : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::fresh_folder("kavrolex-import-job-"); }
    void TearDown() override { fs::remove_all(dir); }

    std::string at(const std::string& name) const { return (dir / name).string(); }
    void put(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
    // The folder's names, sorted; temporaries show as themselves.
    std::string listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        std::string text;
        for (const std::string& name : names)
            text += name + " ";
        return text;
    }
    fs::path dir;
    std::ostringstream err;
};

TEST_F(import_job, an_output_that_is_the_input_is_refused_and_the_input_kept)
{
    put("board.top", board);  // RS-274X saved under the plotter's extension
    put("board.apl", board);
    put("board.gbr", board);
    fs::create_hard_link(dir / "board.gbr", dir / "linked.top");
    fs::create_symlink(dir / "board.gbr", dir / "pointer.apl");
    fs::create_directory(dir / "sub");
    const std::string before = listing();
    const std::string round_about = (dir / "sub" / ".." / "board").string();
    const struct {
        std::string input, base, refused;  // the output the message names
    } cases[] = {
        {at("board.top"), at("board"), at("board.top")},
        {at("board.apl"), at("board"), at("board.apl")},
        {at("board.gbr"), at("linked"), at("linked.top")},    // the same file under another name
        {at("board.gbr"), at("pointer"), at("pointer.apl")},  // a link to it
        {at("board.top"), round_about, round_about + ".top"}, // another spelling of its path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -o " + c.base);
        err.str("");
        EXPECT_EQ(app::import_pair(c.input, c.base, platform::disk_files(), err), 1);
        EXPECT_EQ(err.str(), "kavrolex-import: " + c.refused + ": the output would replace the input " + c.input +
                                 "; nothing written\n");
        for (const char* name : {"board.top", "board.apl", "board.gbr"})
            EXPECT_EQ(slurp(dir / name), board) << name;
        EXPECT_EQ(listing(), before) << "nothing written";
    }
}

// The disk, counting how often a file is opened to be read.
class counted_files final : public platform::file_system {
public:
    std::unique_ptr<platform::input_file> open_read(const std::string& path, platform::file_error& error) override
    {
        ++opened;
        return platform::disk_files().open_read(path, error);
    }
    std::unique_ptr<platform::output_file> create(const std::string& path, platform::file_error& error) override
    {
        return platform::disk_files().create(path, error);
    }
    bool same_file(const std::string& a, const std::string& b) override { return platform::disk_files().same_file(a, b); }
    int opened = 0;
};

// The input is opened once, as a pipe can only be, and what it is expected
// to hold is told before it is read.
TEST_F(import_job, the_input_is_opened_once_and_its_size_told_before_it_is_read)
{
    put("board.gbr", board);
    static counted_files files;
    static int opened_when_told = -1;
    static std::size_t told = 0;
    EXPECT_EQ(app::import_pair(at("board.gbr"), at("out"), files, err,
                               [](std::size_t expected) {
                                   told = expected;
                                   opened_when_told = files.opened;
                               }),
              0)
        << err.str();
    EXPECT_EQ(files.opened, 1);
    EXPECT_EQ(opened_when_told, 1);
    EXPECT_EQ(told, std::string_view(board).size());
}

TEST_F(import_job, when_the_second_cannot_take_its_place_the_earlier_pair_stays)
{
    put("board.gbr", board);
    fs::create_directory(dir / "out.top");  // a plot file that cannot be replaced
    for (platform::file_system* files : {&platform::disk_files(), &platform::disk_files_named_temporaries()}) {
        for (const bool earlier_list : {true, false}) {
            SCOPED_TRACE(earlier_list ? "with an earlier list" : "with no earlier list");
            if (earlier_list)
                put("out.apl", "the earlier list\r\n");
            else
                fs::remove(dir / "out.apl");
            const std::string before = listing();
            err.str("");
            EXPECT_EQ(app::import_pair(at("board.gbr"), at("out"), *files, err), 1);
            EXPECT_NE(err.str().find(at("out.top") + ": error "), std::string::npos) << err.str();
            EXPECT_EQ(listing(), before) << "no new list, no temporary";
            if (earlier_list) {
                EXPECT_EQ(slurp(dir / "out.apl"), "the earlier list\r\n");
            }
            EXPECT_TRUE(fs::is_directory(dir / "out.top"));
        }
    }
}

// Disk files with named temporaries, whose plot file is stopped by SIGTERM
// once it has been written.
class stopped_while_writing final : public platform::file_system {
public:
    std::unique_ptr<platform::input_file> open_read(const std::string& path, platform::file_error& error) override
    {
        return disk.open_read(path, error);
    }
    std::unique_ptr<platform::output_file> create(const std::string& path, platform::file_error& error) override
    {
        std::unique_ptr<platform::output_file> file = disk.create(path, error);
        if (!file || !path.ends_with(".top"))
            return file;
        return std::make_unique<stopping_file>(std::move(file));
    }
    bool same_file(const std::string& a, const std::string& b) override { return disk.same_file(a, b); }

private:
    class stopping_file final : public platform::output_file {
    public:
        explicit stopping_file(std::unique_ptr<platform::output_file> file) : file_(std::move(file)) {}
        platform::file_error write(std::string_view bytes) override
        {
            platform::file_error error = file_->write(bytes);
            std::raise(SIGTERM);
            return error;
        }
        platform::file_error rewrite(std::uint64_t offset, std::string_view bytes) override
        {
            return file_->rewrite(offset, bytes);
        }
        void stage(platform::staged_file& staged) override { file_->stage(staged); }
        platform::file_error prepare() override { return file_->prepare(); }

    private:
        std::unique_ptr<platform::output_file> file_;
    };

    platform::file_system& disk = platform::disk_files_named_temporaries();
};

TEST_F(import_job, a_stop_while_writing_leaves_the_earlier_pair_and_no_temporary)
{
    put("board.gbr", board);
    put("out.apl", "the earlier list\r\n");
    put("out.top", "the earlier plot\r\n");
    const std::string before = listing();
    EXPECT_EXIT(
        {
            platform::install_stop_handlers();
            stopped_while_writing files;
            std::ostringstream quiet;
            std::exit(app::import_pair(at("board.gbr"), at("out"), files, quiet));
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    EXPECT_EQ(listing(), before) << "no temporary left";
    EXPECT_EQ(slurp(dir / "out.apl"), "the earlier list\r\n");
    EXPECT_EQ(slurp(dir / "out.top"), "the earlier plot\r\n");
}

// Only `bytes` more of address space for the process from here on.
void leave_address_space(rlim_t bytes)
{
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit tight{};
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + bytes;
    tight.rlim_max = RLIM_INFINITY;
    ::setrlimit(RLIMIT_AS, &tight);
}

// Too little memory for the conversion is told as such, with the file's
// name; the program does not abort, and no temporary is left.
TEST_F(import_job, too_little_memory_is_told_and_leaves_no_temporary)
{
    if (testing_support::address_space_taken)
        GTEST_SKIP() << "the sanitizer's own mappings take the address space";
    std::string pads = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.5*%\nD10*\n";  // each pad filled exactly
    for (int i = 0; i < 1000; ++i)
        pads += "X" + std::to_string(10000 + 6000 * (i % 40)) + "Y" + std::to_string(10000 + 6000 * (i / 40)) + "D03*\n";
    pads += "M02*\n";
    put("pads.gbr", pads);
    const std::string before = listing();
    EXPECT_EXIT(
        {
            leave_address_space(2 << 20);
            std::exit(app::import_pair(at("pads.gbr"), at("pads"), platform::disk_files_named_temporaries(), std::cerr));
        },
        ::testing::ExitedWithCode(1), "pads.gbr: not enough memory to convert it");
    EXPECT_EQ(listing(), before) << "no temporary left";
}

// The room asked for before writing is that of each output as written, and
// only a hint: a disk that fills part-way through the plot file is told as
// before, by the file's name and the system's text, and nothing is placed.
TEST(import_job_room, each_output_asks_for_its_size_and_a_full_disk_is_told_as_before)
{
    platform::memory_files roomy;
    roomy.put("b.gbr", board);
    std::ostringstream said;
    ASSERT_EQ(app::import_pair("b.gbr", "b", roomy, said), 0) << said.str();
    for (const char* output : {"b.apl", "b.top"}) {
        ASSERT_NE(roomy.get(output), nullptr) << output;
        EXPECT_EQ(roomy.expected(output), roomy.get(output)->size()) << output;
    }
    const std::size_t list = roomy.get("b.apl")->size(), plot = roomy.get("b.top")->size();
    ASSERT_LT(list, plot - 1);

    platform::memory_files full;
    full.put("b.gbr", board);
    full.fail_writes_after(plot - 1);
    std::ostringstream told;
    EXPECT_EQ(app::import_pair("b.gbr", "b", full, told), 1);
    EXPECT_EQ(told.str(), "kavrolex-import: b.top: error 28: No space left on device\n");
    EXPECT_EQ(full.paths(), std::vector<std::string>{"b.gbr"});
}

}  // namespace
