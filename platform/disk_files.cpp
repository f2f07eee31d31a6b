// The machine's own files, through POSIX calls.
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

#include "platform/commit_journal.h"
#include "platform/files.h"
#include "platform/removal.h"
#include "platform/stop_signal.h"

namespace platform {

namespace {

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

std::string full_path(const std::string& path)
{
    if (path.starts_with('/'))
        return path;
    std::string folder(PATH_MAX, '\0');
    if (!::getcwd(folder.data(), folder.size()))
        return path;
    folder.resize(std::strlen(folder.c_str()));
    return folder + (folder.ends_with('/') ? "" : "/") + (path.starts_with("./") ? path.substr(2) : path);
}

// A file's bytes in an unnamed file, linked to its name once whole.
int link_whole(int fd, const char* name)
{
    if (::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno == EEXIST)
        return -1;
    // Linking by descriptor needs a privilege; through /proc it does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

class names_on_disk final : public file_names {
public:
    name_kind kind(const std::string& name) override
    {
        struct stat st {};
        // A name too long for the file system cannot stand there; taking it
        // as taken would look for a free one for ever.
        if (::lstat(name.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? name_kind::none : name_kind::file;
        return S_ISDIR(st.st_mode) ? name_kind::folder : name_kind::file;
    }

    bool read(const std::string& name, std::string& bytes, std::size_t most) override
    {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return false;
        bytes.assign(most, '\0');
        std::size_t got = 0;
        ssize_t n = 0;
        while (got < most && (n = ::read(fd, bytes.data() + got, most - got)) != 0)
            if (n > 0)
                got += static_cast<std::size_t>(n);
            else if (errno != EINTR)
                break;
        ::close(fd);
        bytes.resize(got);
        return n >= 0;
    }

    std::vector<std::string> list(const std::string& folder) override
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                names.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }

    bool alive(long pid) override { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }
    long self() override { return ::getpid(); }
    std::string absolute(const std::string& name) override { return full_path(name); }

private:
    int make_link(const std::string& from, const std::string& to) override
    {
        return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int make_rename(const std::string& from, const std::string& to, bool replace) override
    {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), replace ? 0 : RENAME_NOREPLACE) == 0 ? 0
                                                                                                               : errno;
    }

    void make_removal(const std::string& name, bool wait) override
    {
        if (wait)
            ::unlink(name.c_str());
        else
            remove_without_waiting(name);
    }

    // Unnamed until whole where the file system allows; otherwise written
    // under a name of its own first, which the next run removes.
    int make_file(const std::string& name, std::string_view bytes) override
    {
        int fd = ::open(parent_of(name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        const std::string part = fd < 0 ? name + "-part" : std::string();
        if (fd < 0)
            fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno;
        bool done = write_all(fd, bytes) && (part.empty() ? link_whole(fd, name.c_str()) == 0
                                                          : ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, name.c_str(),
                                                                        RENAME_NOREPLACE) == 0);
        const int failed = done ? 0 : errno;
        ::close(fd);
        if (!done && !part.empty())
            ::unlink(part.c_str());
        return failed;
    }
};

// An output file. Where the file system has unnamed files (O_TMPFILE) it has
// no name until it is made ready, so a killed process leaves nothing;
// otherwise it is a named temporary beside the target from the start.
class disk_output_file final : public output_file {
public:
    disk_output_file(int fd, std::string temp, std::string path)
        : fd_(fd), unnamed_(temp.empty()), temp_(std::move(temp)), path_(std::move(path)) {}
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
        return write_all(fd_, bytes) ? file_error{} : error_from_errno(errno, path_);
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

    // An unnamed file is given a name of this process's that is free now,
    // and so stays free until prepare() links the file to it.
    void stage(staged_file& staged) override
    {
        struct stat taken {};
        if (unnamed_)
            do
                staged_ = next_name(temporary_stem(path_, ::getpid()));
            while (::lstat(staged_.c_str(), &taken) == 0);
        else
            staged_ = std::exchange(temp_, {});
        staged = {&disk_names(), path_, staged_};
    }

    file_error prepare() override
    {
        if (unnamed_ && !disk_names().may_change())
            return error_from_errno(ECANCELED, path_);
        if (unnamed_ && link_whole(fd_, staged_.c_str()) != 0)
            return error_from_errno(errno, path_);
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            return error_from_errno(errno, path_);
        return {};
    }

private:
    int fd_;
    bool unnamed_;
    std::string temp_;    // a named temporary's name until it is staged
    std::string path_;
    std::string staged_;  // the name given to the commit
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
        recover_beside(disk_names(), path);
        if (unnamed_) {
            int fd = ::open(parent_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd >= 0)
                return std::make_unique<disk_output_file>(fd, std::string(), path);
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                error = error_from_errno(errno, path);
                return nullptr;
            }
        }
        std::string temp = temporary_stem(path, ::getpid()) + "XXXXXX";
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

    std::string full_path(const std::string& path) override { return platform::full_path(path); }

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

file_names& disk_names()
{
    static names_on_disk names;
    return names;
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
