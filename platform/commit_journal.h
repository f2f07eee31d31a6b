// The steps of a commit of several files, through a few operations on names
// that the disk and the in-memory files both provide, with a journal that
// lets the next run finish or undo a commit its process was killed in.
//
// Every name a commit makes beside an output is PATH.tmp-PID-..., PID the
// committing process's. First a journal (PATH.tmp-PID-N.journal) listing
// the whole set is written beside every output, the first output's last;
// only then do the temporaries take their names and the outputs their
// places. Removing the first output's journal is the commit point. A later
// run that finds a journal of a process that is gone puts every earlier
// file back while that first journal is there, and otherwise only lets the
// earlier files go; either way it takes every name the journal lists away,
// the first journal first.
#pragma once

#include <string>

#include "platform/file_names.h"
#include "platform/files.h"

namespace platform {

// A file to be committed: its path, and the temporary name beside it that
// it takes when made ready.
struct staged_file {
    file_names* names = nullptr;
    std::string path;
    std::string temporary;
};

// The folder a path names a file in: "." for a bare name.
std::string parent_of(const std::string& path);

// PATH.tmp-PID-, the start of every name a process makes beside PATH.
std::string temporary_stem(const std::string& path, long pid);
// A name that follows `stem`, never given before by this process.
std::string next_name(const std::string& stem);

// The machine's own names, under every disk file system.
file_names& disk_names();

// Before a file is made at `path`: the commits found in its folder that a
// process left unfinished when it ended are finished or undone, and the
// names beside `path` of processes that are gone are removed.
void recover_beside(file_names& names, const std::string& path);

}  // namespace platform
