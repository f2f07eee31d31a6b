// The machine's own files, through POSIX calls.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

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

    std::size_t read(std::span<std::uint8_t> into, file_error& error) override
    {
        for (;;) {
            ssize_t n = ::read(fd_, into.data(), into.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR) {
                error = error_from_errno(errno, path_);
                return 0;
            }
        }
    }

private:
    int fd_;
    std::string path_;
};

class disk_output_file final : public output_file {
public:
    disk_output_file(int fd, std::string temp, std::string path)
        : fd_(fd), temp_(std::move(temp)), path_(std::move(path)) {}
    ~disk_output_file() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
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

    // Blocks given at once cost the file system much less than blocks found
    // write by write; the file keeps its length until the writes come.
    void expect(std::uint64_t bytes) override
    {
        [[maybe_unused]] int ignored = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    }

    file_error commit() override
    {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) {
            file_error error = error_from_errno(errno, path_);
            ::unlink(temp_.c_str());
            return error;
        }
        return {};
    }

private:
    int fd_;
    std::string temp_;
    std::string path_;
};

class disk_file_system final : public file_system {
public:
    std::unique_ptr<input_file> open_read(const std::string& path, file_error& error) override
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = error_from_errno(errno, path);
            return nullptr;
        }
        return std::make_unique<disk_input_file>(fd, path);
    }

    // Written beside the target and renamed over it on commit, so a failed or
    // interrupted write never replaces a good file.
    std::unique_ptr<output_file> create(const std::string& path, file_error& error) override
    {
        std::string temp = path + ".tmp-XXXXXX";
        int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            error = error_from_errno(errno, path);
            return nullptr;
        }
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        return std::make_unique<disk_output_file>(fd, std::move(temp), path);
    }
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
    static disk_file_system files;
    return files;
}

}  // namespace platform
