/*
 * Loads whole files into strings and keeps a file system in a map, whose outputs pass through the
 * same stages as files on disk. An output gathers its bytes privately, stage() picks a temporary
 * name, and prepare() stores the bytes under it through write_new, leaving the commit to place
 * them. stage() must therefore come before prepare(). The system error numbers returned by the
 * map's changes let a commit treat both kinds of storage alike.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/commit_journal.h"

namespace platform {

namespace {

class memory_input_file final : public input_file {
public:
    explicit memory_input_file(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(std::span<std::uint8_t> into, file_error&) override
    {
        // pos_ never passes the size, so the subtraction cannot wrap; at the end n is 0, which
        // callers take as end of file.
        std::size_t n = std::min(into.size(), bytes_.size() - pos_);
        std::memcpy(into.data(), bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::size_t size_hint() const override { return bytes_.size(); }

private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

file_error make_error(int number, const std::string& path, const char* text)
{
    return file_error{number, path, text};
}

}  // namespace

std::string describe(const file_error& error)
{
    return error.path + ": error " + std::to_string(error.number) + ": " + error.text;
}

std::unique_ptr<input_file> memory_input(std::string bytes)
{
    return std::make_unique<memory_input_file>(std::move(bytes));
}

file_error read_whole_file(file_system& files, const std::string& path, std::string& text, std::size_t most)
{
    file_error error;
    std::unique_ptr<input_file> file = files.open_read(path, error);
    // When the open fails, text keeps what it held before.
    if (!file)
        return error;
    return read_whole_file(*file, text, most);
}

file_error read_whole_file(input_file& file, std::string& text, std::size_t most)
{
    file_error error;
    // Read straight into room for all it is expected to hold: growing by
    // halves would copy and touch the text several times over, and a block
    // between would copy every byte once more.
    const std::size_t expected = std::min(file.size_hint(), most);
    text.assign(expected, '\0');
    std::size_t got = 0;
    while (got < expected)
        if (std::size_t n = file.read({reinterpret_cast<std::uint8_t*>(text.data()) + got, expected - got}, error))
            got += n;
        else
            break;
    text.resize(got);
    // A short count means the file ended before its hint or a read failed; only error tells the
    // two apart.
    if (got < expected)
        return error;
    // What follows, in blocks: all of a pipe or a device, which tell no
    // size; a file that ends where it said takes one small read to tell.
    std::vector<std::uint8_t> block(expected ? 1 << 12 : 1 << 16);
    // The test is <= so that an overlong file shows as more than `most` bytes. With most 10 and a
    // file of 12, the first loop takes 10, one block adds the other 2, and the loop stops. The
    // text can pass `most` by up to a block.
    while (text.size() <= most)
        if (std::size_t n = file.read(block, error))
            text.append(reinterpret_cast<const char*>(block.data()), n);
        else
            break;
    return error;
}

bool file_system::exists(const std::string& path)
{
    file_error error;
    // Opening is the test, so a file that cannot be opened counts as absent.
    return open_read(path, error) != nullptr;
}

// Stands outside the unnamed namespace so that the friend declaration in memory_files names this
// class. It holds a reference to its owner, which must outlive it.
class memory_output_file final : public output_file {
public:
    memory_output_file(memory_files& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    file_error write(std::string_view bytes) override
    {
        // A write past the limit is refused whole: with limit 10 and 8 bytes held, 3 more fail and
        // the 8 stay.
        if (bytes_.size() + bytes.size() > owner_.write_limit_)
            return make_error(28, path_, "No space left on device");
        bytes_ += bytes;
        return {};
    }
    file_error rewrite(std::uint64_t offset, std::string_view bytes) override
    {
        // The offset is tested first so the subtraction cannot wrap. With 10 bytes held, offset 8
        // accepts 2 bytes but not 3, so the length never changes.
        if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
            return make_error(22, path_, "Invalid argument");
        bytes_.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
        return {};
    }
    void expect(std::uint64_t bytes) override { owner_.expected_[path_] = bytes; }
    void stage(staged_file& staged) override
    {
        // The owner's process number is used, not the real one, so a test can act as another
        // process.
        temporary_ = next_name(temporary_stem(path_, owner_.process));
        staged = {&owner_, path_, temporary_};
    }
    // The bytes get their name only now, as unnamed files do on disk.
    file_error prepare() override
    {
        // A change stopped by before_change also arrives here, as ECANCELED.
        if (int failed = owner_.write_new(temporary_, bytes_))
            return error_from_errno(failed, path_);
        return {};
    }

private:
    memory_files& owner_;
    std::string path_;
    std::string bytes_;
    std::string temporary_;
};

std::unique_ptr<input_file> memory_files::open_read(const std::string& path, file_error& error)
{
    auto it = files_.find(path);
    if (it == files_.end()) {
        error = make_error(2, path, "No such file or directory");
        return nullptr;
    }
    // The reader gets its own copy, so later changes to the map do not reach it.
    return memory_input(it->second);
}

std::unique_ptr<output_file> memory_files::create(const std::string& path, file_error& error)
{
    // Runs ahead of the denied check, so even for a path that is then refused.
    recover_beside(*this, path);
    if (denied_.count(path)) {
        error = make_error(5, path, "Permission denied");
        return nullptr;
    }
    return std::make_unique<memory_output_file>(*this, path);
}

// The pointer looks into the map and dies when this file is removed or renamed; adding other files
// leaves it valid.
const std::string* memory_files::get(const std::string& path) const
{
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

std::vector<std::string> memory_files::paths() const
{
    std::vector<std::string> all;
    for (const auto& [path, bytes] : files_)
        all.push_back(path);
    return all;
}

name_kind memory_files::kind(const std::string& name)
{
    // Refusal is tested first, so a refused path reads as a folder even while its earlier file is
    // still in the map.
    if (refused_.count(name))
        return name_kind::folder;
    return files_.count(name) ? name_kind::file : name_kind::none;
}

bool memory_files::read(const std::string& name, std::string& bytes, std::size_t most)
{
    const std::string* file = get(name);
    if (file)
        bytes = file->substr(0, most);
    return file != nullptr;
}

std::vector<std::string> memory_files::list(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& [path, bytes] : files_) {
        const auto slash = path.find_last_of('/');
        // A path without a slash belongs to "."; npos + 1 wraps to 0, which keeps its whole name.
        // "out/a.txt" is listed in "out" as "a.txt", while "out/sub/b.txt" is not.
        if ((slash == std::string::npos ? "." : path.substr(0, slash)) == folder)
            names.push_back(path.substr(slash + 1));
    }
    return names;
}

int memory_files::make_link(const std::string& from, const std::string& to)
{
    if (!files_.count(from))
        return ENOENT;
    if (files_.count(to))
        return EEXIST;
    // The second name gets a copy, so unlike a hard link the two can differ afterwards.
    files_[to] = files_[from];
    return 0;
}

int memory_files::make_rename(const std::string& from, const std::string& to, bool replace)
{
    auto it = files_.find(from);
    if (it == files_.end())
        return ENOENT;
    if (refused_.count(to))
        return EISDIR;
    if (!replace && files_.count(to))
        return EEXIST;
    // The bytes are taken out and the old entry erased before the new one is stored; in the other
    // order, renaming a file to its own name would lose it.
    std::string bytes = std::move(it->second);
    files_.erase(it);
    files_[to] = std::move(bytes);
    return 0;
}

int memory_files::make_file(const std::string& name, std::string_view bytes)
{
    if (files_.count(name))
        return EEXIST;
    files_[name] = bytes;
    return 0;
}

}  // namespace platform
