// The machine's own files, through POSIX calls.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/files.h"
#include "platform/removal.h"
#include "platform/stop_signal.h"

namespace platform {

namespace {

std::string parent_of(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_directory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class disk_input_file final : public input_file {
public:
    disk_input_file(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~disk_input_file() override { ::close(fd_); }
    disk_input_file(const disk_input_file&) = delete;
    disk_input_file& operator=(const disk_input_file&) = delete;

    // A stop is honoured before every block, so that an endless input (a
    // device, a pipe that never closes) still ends on a signal.
    std::size_t read(std::span<std::uint8_t> into, file_error& error) override
    {
        for (;;) {
            check_stop();
            ssize_t n = ::read(fd_, into.data(), into.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR) {
                error = error_from_errno(errno, path_);
                return 0;
            }
        }
    }

    std::size_t size_hint() const override
    {
        struct stat st;
        return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    }

private:
    int fd_;
    std::string path_;
};

// Temporaries are named PATH.tmp-PID-N, so that a later run can tell those
// of a process that is gone (killed before it could remove them).
const std::string temporary_mark = ".tmp-";

std::string temporary_stem(const std::string& path)
{
    return path + temporary_mark + std::to_string(::getpid()) + "-";
}

// Makes a fresh name from `stem` and calls `make` with it until it does not
// fail for the name being taken; the name made, or empty with errno set.
template <class Make>
std::string with_fresh_name(const std::string& stem, Make make)
{
    static std::atomic<unsigned> serial{0};
    for (;;) {
        std::string name = stem + std::to_string(serial++);
        if (make(name.c_str()) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
}

// Removes the temporaries beside `path` left by processes that no longer
// exist.
void remove_dead_temporaries(const std::string& path)
{
    const std::string folder = parent_of(path);
    const std::string prefix = path.substr(path.find_last_of('/') + 1) + temporary_mark;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        const char* digits = entry->d_name + prefix.size();
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '-' || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// An output file. Where the file system has unnamed files (O_TMPFILE) it has
// no name until it is made ready, so a killed process leaves nothing;
// otherwise it is a named temporary beside the target from the start.
class disk_output_file final : public output_file {
public:
    disk_output_file(int fd, std::string temp, std::string path)
        : fd_(fd), temp_(std::move(temp)), path_(std::move(path)) {}
    ~disk_output_file() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }
    disk_output_file(const disk_output_file&) = delete;
    disk_output_file& operator=(const disk_output_file&) = delete;

    file_error write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return error_from_errno(errno, path_);
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    file_error rewrite(std::uint64_t offset, std::string_view bytes) override
    {
        while (!bytes.empty()) {
            ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return error_from_errno(errno, path_);
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
            offset += static_cast<std::uint64_t>(n);
        }
        return {};
    }

    // Blocks given at once cost the file system much less than blocks found
    // write by write; the file keeps its length until the writes come.
    void expect(std::uint64_t bytes) override
    {
        [[maybe_unused]] int ignored = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    }

    file_error prepare() override
    {
        if (temp_.empty()) {
            temp_ = with_fresh_name(temporary_stem(path_), [&](const char* name) { return link_unnamed(name); });
            if (temp_.empty())
                return error_from_errno(errno, path_);
        }
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            return error_from_errno(errno, path_);
        return {};
    }

    // The earlier file is kept by a second link, so the path always names a
    // whole file; where the file system has no hard links it is moved aside.
    file_error place() override
    {
        struct stat st {};
        const bool earlier = ::lstat(path_.c_str(), &st) == 0;
        if (earlier && S_ISDIR(st.st_mode))
            return error_from_errno(EISDIR, path_);
        bool moved = false;
        if (earlier) {
            const std::string stem = temporary_stem(path_);
            aside_ = with_fresh_name(stem, [&](const char* name) { return ::link(path_.c_str(), name); });
            if (aside_.empty()) {
                aside_ = with_fresh_name(stem, [&](const char* name) { return rename_unless_taken(path_, name); });
                moved = true;
            }
            if (aside_.empty())
                return error_from_errno(errno, path_);
        }
        if (::rename(temp_.c_str(), path_.c_str()) != 0) {
            const file_error error = error_from_errno(errno, path_);
            if (moved)
                ::rename(aside_.c_str(), path_.c_str());
            else if (!aside_.empty())
                ::unlink(aside_.c_str());
            aside_.clear();
            return error;
        }
        temp_.clear();
        return {};
    }

    void restore() override
    {
        if (aside_.empty())
            ::unlink(path_.c_str());
        else
            ::rename(aside_.c_str(), path_.c_str());
        aside_.clear();
    }

    void settle() override
    {
        if (!aside_.empty())
            remove_without_waiting(aside_);
        aside_.clear();
    }

private:
    int link_unnamed(const char* name) const
    {
        if (::linkat(fd_, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno == EEXIST)
            return -1;
        // Linking by descriptor needs a privilege; through /proc it does not.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
    }

    static int rename_unless_taken(const std::string& from, const char* to)
    {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to, RENAME_NOREPLACE);
    }

    int fd_;
    std::string temp_;   // the temporary's name; empty while it has none, and once placed
    std::string path_;
    std::string aside_;  // the earlier file, kept between place() and settle() or restore()
};

class disk_file_system final : public file_system {
public:
    explicit disk_file_system(bool unnamed) : unnamed_(unnamed) {}

    // An open that a signal interrupts (a FIFO with no writer yet) is a
    // stop, not a failure to open.
    std::unique_ptr<input_file> open_read(const std::string& path, file_error& error) override
    {
        for (;;) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                return std::make_unique<disk_input_file>(fd, path);
            if (errno != EINTR) {
                error = error_from_errno(errno, path);
                return nullptr;
            }
            check_stop();
        }
    }

    // Written apart from the target and put in its place on commit, so a
    // failed or interrupted write never replaces a good file.
    std::unique_ptr<output_file> create(const std::string& path, file_error& error) override
    {
        remove_dead_temporaries(path);
        if (unnamed_) {
            int fd = ::open(parent_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd >= 0)
                return std::make_unique<disk_output_file>(fd, std::string(), path);
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                error = error_from_errno(errno, path);
                return nullptr;
            }
        }
        std::string temp = temporary_stem(path) + "XXXXXX";
        int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            error = error_from_errno(errno, path);
            return nullptr;
        }
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        return std::make_unique<disk_output_file>(fd, std::move(temp), path);
    }

    bool exists(const std::string& path) override
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    // The same device and inode: a second name (a hard or symbolic link, or
    // another spelling of the path) is the same file.
    bool same_file(const std::string& a, const std::string& b) override
    {
        struct stat sa {}, sb {};
        return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }

    std::string full_path(const std::string& path) override
    {
        if (path.starts_with('/'))
            return path;
        std::string folder(PATH_MAX, '\0');
        if (!::getcwd(folder.data(), folder.size()))
            return path;
        folder.resize(std::strlen(folder.c_str()));
        return folder + (folder.ends_with('/') ? "" : "/") + (path.starts_with("./") ? path.substr(2) : path);
    }

private:
    bool unnamed_;
};

}  // namespace

file_error error_from_errno(int err, const std::string& path)
{
    int number = err;
    if (err == ENOENT)
        number = is_directory(parent_of(path)) ? 2 : 3;
    else if (err == ENOTDIR)
        number = 3;
    else if (err == EACCES || err == EPERM)
        number = 5;
    return file_error{number, path, std::strerror(err)};
}

file_system& disk_files()
{
    static disk_file_system files(true);
    return files;
}

file_system& disk_files_named_temporaries()
{
    static disk_file_system files(false);
    return files;
}

}  // namespace platform
