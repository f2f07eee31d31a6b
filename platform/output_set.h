// The outputs of one run, committed as one step: each is written in full
// first; then all of them replace their earlier files, or, when any one
// cannot, none does and every earlier file stays.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/files.h"

namespace platform {

// Prepares every file, then places them all or none (commit_journal.h):
// when one cannot take its place, those placed before it get their earlier
// files back, and a process killed in between leaves that to the next run.
// The first failure, or none.
[[nodiscard]] file_error commit_together(std::span<output_file* const> files);

class output_set {
public:
    // A file written in full joins; it waits here for the others.
    void join(std::unique_ptr<output_file> file) { files_.push_back(std::move(file)); }
    // Every file joined so far, as one step. A set destroyed without a
    // commit leaves the earlier files and no trace of its own.
    [[nodiscard]] file_error commit();

private:
    std::vector<std::unique_ptr<output_file>> files_;
};

}  // namespace platform
