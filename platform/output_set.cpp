/*
 * Hands a single file or a whole joined set to commit_together, so both take the same path.
 */
#include "platform/output_set.h"

namespace platform {

file_error output_file::commit()
{
    output_file* self = this;
    return commit_together({&self, 1});
}

file_error output_set::commit()
{
    std::vector<output_file*> files;
    for (const auto& file : files_)
        files.push_back(file.get());
    file_error error = commit_together(files);
    // Emptied after a failure too: a set cannot be retried.
    files_.clear();
    return error;
}

}  // namespace platform
