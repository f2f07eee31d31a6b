#include "platform/commit_journal.h"

#include "platform/output_set.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <set>

namespace platform {

namespace {

// One output of a commit; every name absolute, so that a run started in
// another folder finds them. No aside when the path had no earlier file.
struct commit_entry {
    std::string path;
    std::string temporary;
    std::string aside;
    std::string journal;
};

const std::string journal_suffix = ".journal";
const std::string journal_heading = "kavrolex commit journal 1\n";
constexpr std::size_t journal_most = 1 << 20;

std::string name_of(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The process id of PATH.tmp-PID-... where the digits start at `at`; 0 when
// there are none there or they do not end in '-'.
long pid_at(std::string_view name, std::size_t at)
{
    long pid = 0;
    const char* end = name.data() + name.size();
    auto [next, failed] = std::from_chars(name.data() + std::min(at, name.size()), end, pid);
    return failed == std::errc() && next != end && *next == '-' && pid > 0 ? pid : 0;
}

long journal_pid(std::string_view name)
{
    const auto mark = name.rfind(".tmp-");
    return name.ends_with(journal_suffix) && mark != std::string_view::npos ? pid_at(name, mark + 5) : 0;
}

// Fields as their length and bytes, so that any byte of a path is kept and
// a journal cut short is never taken as whole.
void put_field(std::string& text, const std::string& field)
{
    text += std::to_string(field.size());
    text += ' ';
    text += field;
    text += '\n';
}

bool get_field(std::string_view& text, std::string& field)
{
    std::size_t length = 0;
    auto [next, failed] = std::from_chars(text.data(), text.data() + text.size(), length);
    const std::size_t used = static_cast<std::size_t>(next - text.data());
    if (failed != std::errc() || used + 1 + length + 1 > text.size() || text[used] != ' ' ||
        text[used + 1 + length] != '\n')
        return false;
    field = text.substr(used + 1, length);
    text.remove_prefix(used + 1 + length + 1);
    return true;
}

template <class Number>
bool get_number(std::string_view& text, Number& value)
{
    std::string field;
    return get_field(text, field) &&
           std::from_chars(field.data(), field.data() + field.size(), value).ec == std::errc();
}

std::string encode(long pid, std::span<const commit_entry> set)
{
    std::string text = journal_heading;
    put_field(text, std::to_string(pid));
    put_field(text, std::to_string(set.size()));
    for (const commit_entry& entry : set)
        for (const std::string* field : {&entry.path, &entry.temporary, &entry.aside, &entry.journal})
            put_field(text, *field);
    put_field(text, "end");
    return text;
}

bool decode(std::string_view text, long& pid, std::vector<commit_entry>& set)
{
    if (!text.starts_with(journal_heading))
        return false;
    text.remove_prefix(journal_heading.size());
    std::size_t count = 0;
    if (!get_number(text, pid) || !get_number(text, count) || count == 0 || count > text.size())
        return false;
    set.assign(count, {});
    for (commit_entry& entry : set)
        for (std::string* into : {&entry.path, &entry.temporary, &entry.aside, &entry.journal})
            if (!get_field(text, *into))
                return false;
    std::string field;
    return get_field(text, field) && field == "end" && text.empty();
}

// Every earlier file back at its path and every name of the commit gone.
// Safe to repeat from any point: a kill inside it is undone the same way.
void roll_back(file_names& names, std::span<const commit_entry> set)
{
    for (auto entry = set.rbegin(); entry != set.rend(); ++entry) {
        if (!entry->aside.empty()) {
            // A kept link to the file still at the path is only dropped.
            if (names.kind(entry->aside) != name_kind::none)
                names.rename(entry->aside, entry->path);
            names.remove(entry->aside);
        } else if (names.kind(entry->temporary) == name_kind::none && names.kind(entry->path) == name_kind::file) {
            names.remove(entry->path);  // placed where nothing was before
        }
        names.remove(entry->temporary);
    }
    // The first journal first: with it gone, what remains reads as a commit
    // with nothing left to do but drop names.
    for (const commit_entry& entry : set)
        names.remove(entry.journal);
}

// After the commit point: the earlier files let go, the names dropped.
void roll_forward(file_names& names, std::span<const commit_entry> set)
{
    for (const commit_entry& entry : set) {
        if (!entry.aside.empty())
            names.remove(entry.aside, false);
        names.remove(entry.temporary);
    }
    for (const commit_entry& entry : set.subspan(1))
        names.remove(entry.journal);
}

// The commit of a process that is gone, finished or undone; false when the
// journal cannot be read (its names are then left as they are).
bool recover(file_names& names, const std::string& journal)
{
    std::string text;
    long pid = 0;
    std::vector<commit_entry> set;
    if (!names.read(journal, text, journal_most))
        return names.kind(journal) == name_kind::none;
    // Only a journal that names itself: a copy elsewhere is not one.
    const std::string self = names.absolute(journal);
    if (!decode(text, pid, set) ||
        std::none_of(set.begin(), set.end(), [&](const commit_entry& entry) { return entry.journal == self; }))
        return false;
    if (pid == names.self() || names.alive(pid))
        return true;
    if (names.kind(set.front().journal) != name_kind::none)
        roll_back(names, set);
    else
        roll_forward(names, set);
    return true;
}

}  // namespace

std::string parent_of(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string temporary_stem(const std::string& path, long pid)
{
    return path + ".tmp-" + std::to_string(pid) + "-";
}

std::string next_name(const std::string& stem)
{
    static std::atomic<unsigned> serial{0};
    return stem + std::to_string(serial++);
}

file_error commit_together(std::span<output_file* const> outputs)
{
    if (outputs.empty())
        return {};
    std::vector<staged_file> files(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i)
        outputs[i]->stage(files[i]);
    file_names& names = *files.front().names;
    std::vector<commit_entry> set;
    file_error error;
    for (const staged_file& file : files) {
        commit_entry& entry = set.emplace_back();
        entry.path = names.absolute(file.path);
        entry.temporary = names.absolute(file.temporary);
        entry.journal = entry.temporary + journal_suffix;
        const name_kind earlier = names.kind(entry.path);
        if (earlier == name_kind::folder && !error)
            error = error_from_errno(EISDIR, file.path);
        // A name of our own process that is free now stays free.
        if (earlier == name_kind::file)
            do
                entry.aside = next_name(temporary_stem(entry.path, names.self()));
            while (names.kind(entry.aside) != name_kind::none);
    }
    // Written the first output's last, so that while it is there every
    // other is too.
    const std::string journal = encode(names.self(), set);
    for (std::size_t i = set.size(); i-- > 0 && !error;)
        if (int failed = names.write_new(set[i].journal, journal))
            error = error_from_errno(failed, files[i].path);
    // Only now do the temporaries get their names, so that every name of
    // the commit but the journals is made where a journal lists it.
    for (std::size_t i = 0; i < outputs.size() && !error; ++i)
        error = outputs[i]->prepare();
    for (std::size_t i = 0; i < set.size() && !error; ++i) {
        const commit_entry& entry = set[i];
        // The earlier file kept by a second link, so the path always names
        // a whole file; where the file system has no hard links, moved.
        int failed = 0;
        if (!entry.aside.empty() && names.link(entry.path, entry.aside) != 0)
            failed = names.move_new(entry.path, entry.aside);
        if (!failed)
            failed = names.rename(entry.temporary, entry.path);
        if (failed)
            error = error_from_errno(failed, files[i].path);
    }
    if (error) {
        roll_back(names, set);
        return error;
    }
    names.remove(set.front().journal);  // the commit point
    roll_forward(names, set);
    return {};
}

void recover_beside(file_names& names, const std::string& path)
{
    const std::string lead = path.substr(0, path.find_last_of('/') + 1);
    const std::vector<std::string> listed = names.list(parent_of(path));
    // Names of a commit whose journal cannot be read are kept: they may be
    // the only copy of an earlier file.
    std::set<long> unfinished;
    for (const std::string& name : listed)
        if (const long pid = journal_pid(name); pid != 0 && !recover(names, lead + name))
            unfinished.insert(pid);
    const std::string prefix = name_of(path) + ".tmp-";
    for (const std::string& name : listed) {
        if (!name.starts_with(prefix) || name.ends_with(journal_suffix))
            continue;
        const long pid = pid_at(name, prefix.size());
        if (pid != 0 && pid != names.self() && !unfinished.count(pid) && !names.alive(pid))
            names.remove(lead + name);
    }
}

}  // namespace platform
