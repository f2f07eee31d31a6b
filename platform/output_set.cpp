#include "platform/output_set.h"

namespace platform {

file_error commit_together(std::span<output_file* const> files)
{
    for (output_file* file : files)
        if (file_error error = file->prepare())
            return error;
    for (std::size_t placed = 0; placed < files.size(); ++placed) {
        if (file_error error = files[placed]->place()) {
            while (placed > 0)
                files[--placed]->restore();
            return error;
        }
    }
    for (output_file* file : files)
        file->settle();
    return {};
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
