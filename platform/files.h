// Text files: read byte by byte (through blocks), create and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_names.h"

namespace platform {

// A failed file operation: the error number (2 file not found, 3 path not
// found, 5 access denied, otherwise the system's own), the path and the
// system's text for it. number 0 means no failure.
struct file_error {
    int number = 0;
    std::string path;
    std::string text;
    explicit operator bool() const { return number != 0; }
};

file_error error_from_errno(int err, const std::string& path);
// "path: error N: text", as every message of a failed file operation says it.
std::string describe(const file_error& error);

class input_file {
public:
    virtual ~input_file() = default;
    // Fills the front of `into`; 0 at the end of the file or on failure
    // (then `error` is set).
    virtual std::size_t read(std::span<std::uint8_t> into, file_error& error) = 0;
    // The bytes it is expected to hold, 0 when that is not known (a device,
    // a pipe): room to read it into, never a bound.
    virtual std::size_t size_hint() const { return 0; }
};

struct staged_file;

// A file being written. Its bytes reach the named path only through a
// commit, which replaces any earlier file at once; an output file destroyed
// without one leaves the earlier file as it was and no trace of itself.
//
// Several files are committed as one (see output_set): every file is made
// ready under a temporary name, then all take their places, or none does.
class output_file {
public:
    virtual ~output_file() = default;
    [[nodiscard]] virtual file_error write(std::string_view bytes) = 0;
    // Bytes already written, from `offset` on, replaced (a header finished
    // once what it points to is written); the file keeps its length.
    [[nodiscard]] virtual file_error rewrite(std::uint64_t offset, std::string_view bytes) = 0;
    // The file will hold this many bytes: room may be made for them at once.
    // Only a hint; the writes report what fails.
    virtual void expect(std::uint64_t) {}

    // The temporary name beside its path that the file takes when it is
    // made ready, told in `staged`; from now on the commit's to place or
    // take away.
    virtual void stage(staged_file& staged) = 0;
    // After stage(), everything that can fail while the earlier file is not
    // yet touched: the last bytes out, the file closed under that name.
    [[nodiscard]] virtual file_error prepare() = 0;

    // This file alone, committed.
    [[nodiscard]] file_error commit();
};

class file_system {
public:
    virtual ~file_system() = default;
    virtual std::unique_ptr<input_file> open_read(const std::string& path, file_error& error) = 0;
    virtual std::unique_ptr<output_file> create(const std::string& path, file_error& error) = 0;
    // Whether there is a file (or folder) at this path.
    virtual bool exists(const std::string& path);
    // The path as the operator finds the file: a relative one joined to the
    // current folder.
    virtual std::string full_path(const std::string& path) { return path; }
    // Both paths name one existing file, under one name or two; here, where
    // each file has one name, when the names are equal.
    virtual bool same_file(const std::string& a, const std::string& b) { return a == b && exists(a); }
};

// The machine's own files.
file_system& disk_files();
// The same, with every temporary named from the start, as where the file
// system has no unnamed files.
file_system& disk_files_named_temporaries();

// Bytes already in memory, read as a file.
std::unique_ptr<input_file> memory_input(std::string bytes);

// The whole of a file in `text`, or its first bytes once it holds more than
// `most` (so that an endless input ends); the failure to open or read it, if
// any.
file_error read_whole_file(file_system& files, const std::string& path, std::string& text,
                           std::size_t most = SIZE_MAX);
// The same from a file already open.
file_error read_whole_file(input_file& file, std::string& text, std::size_t most = SIZE_MAX);

// For tests: files held in memory, with writes that can be made to fail.
// They take a commit's steps as the disk does, under the names it would
// use, and a test can stop those steps at any one (before_change) and let
// another process find what is left.
class memory_files final : public file_system, public file_names {
public:
    std::unique_ptr<input_file> open_read(const std::string& path, file_error& error) override;
    std::unique_ptr<output_file> create(const std::string& path, file_error& error) override;

    void put(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
    const std::string* get(const std::string& path) const;
    // Every path that holds a file, in order.
    std::vector<std::string> paths() const;
    // Creating this path fails with access denied.
    void deny(const std::string& path) { denied_.insert(path); }
    // A file made at this path cannot take its place (as if a folder stood
    // there); its earlier file stays.
    void refuse_place(const std::string& path) { refused_.insert(path); }
    // Writes fail once this many bytes have been written to one file.
    void fail_writes_after(std::size_t bytes) { write_limit_ = bytes; }
    // What the last file made at this path said it would hold; 0 when nothing.
    std::uint64_t expected(const std::string& path) const
    {
        auto it = expected_.find(path);
        return it == expected_.end() ? 0 : it->second;
    }

    // The process that uses the files, and those besides it still alive.
    long process = 1;
    std::set<long> others_alive;

    name_kind kind(const std::string& name) override;
    bool read(const std::string& name, std::string& bytes, std::size_t most) override;
    std::vector<std::string> list(const std::string& folder) override;
    bool alive(long pid) override { return pid == process || others_alive.count(pid) != 0; }
    long self() override { return process; }

private:
    friend class memory_output_file;
    int make_link(const std::string& from, const std::string& to) override;
    int make_rename(const std::string& from, const std::string& to, bool replace) override;
    void make_removal(const std::string& name, bool) override { files_.erase(name); }
    int make_file(const std::string& name, std::string_view bytes) override;

    std::map<std::string, std::string> files_;
    std::set<std::string> denied_;
    std::set<std::string> refused_;
    std::map<std::string, std::uint64_t> expected_;
    std::size_t write_limit_ = SIZE_MAX;
};

}  // namespace platform
