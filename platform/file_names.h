// The few operations on names that a commit of output files takes, made by
// the disk and by the in-memory files alike, so that one commit runs on both.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class name_kind { none, file, folder };

class file_names {
public:
    virtual ~file_names() = default;

    // The changes: each 0 or the system's error number. A change that
    // before_change stops is not made (ECANCELED).
    // A second name for the file at `from`; fails when `to` is taken.
    int link(const std::string& from, const std::string& to) { return may_change() ? make_link(from, to) : cancelled; }
    // `from` renamed to `to`, replacing the file there.
    int rename(const std::string& from, const std::string& to)
    {
        return may_change() ? make_rename(from, to, true) : cancelled;
    }
    // `from` renamed to `to`; fails when `to` is taken.
    int move_new(const std::string& from, const std::string& to)
    {
        return may_change() ? make_rename(from, to, false) : cancelled;
    }
    // The name gone; without `wait`, the file's blocks may be given back
    // after the call.
    void remove(const std::string& name, bool wait = true)
    {
        if (may_change())
            make_removal(name, wait);
    }
    // A new file holding `bytes`, which appears at `name` whole or not at all.
    int write_new(const std::string& name, std::string_view bytes)
    {
        return may_change() ? make_file(name, bytes) : cancelled;
    }

    // What stands at the name; a file where that cannot be told, so that
    // what may be there is kept.
    virtual name_kind kind(const std::string& name) = 0;
    // The file's first bytes, at most `most`; false when it cannot be read.
    virtual bool read(const std::string& name, std::string& bytes, std::size_t most) = 0;
    // The names in a folder, without the folder.
    virtual std::vector<std::string> list(const std::string& folder) = 0;
    virtual bool alive(long pid) = 0;
    virtual long self() = 0;
    // The name as it reaches the same file from any current folder.
    virtual std::string absolute(const std::string& name) { return name; }

    // For tests: asked before every change; once it says no, that change and
    // every later one it is asked about are not made, as if the process had
    // been killed there. Set on the thread that commits, before it does.
    std::function<bool()> before_change;
    // Whether before_change lets the next change be made, for a change made
    // by other means.
    bool may_change() const { return !before_change || before_change(); }

private:
    static constexpr int cancelled = 125;  // ECANCELED
    virtual int make_link(const std::string& from, const std::string& to) = 0;
    virtual int make_rename(const std::string& from, const std::string& to, bool replace) = 0;
    virtual void make_removal(const std::string& name, bool wait) = 0;
    virtual int make_file(const std::string& name, std::string_view bytes) = 0;
};

}  // namespace platform
