#include "platform/output_set.h"

#include "platform/commit_journal.h"

namespace platform {

file_error commit_together(std::span<output_file* const> files)
{
    std::vector<staged_file> staged(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (file_error error = files[i]->prepare(staged[i])) {
            for (std::size_t made = 0; made < i; ++made)
                staged[made].names->remove(staged[made].temporary);
            return error;
        }
    }
    return commit_staged(staged);
}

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
    files_.clear();
    return error;
}

}  // namespace platform
