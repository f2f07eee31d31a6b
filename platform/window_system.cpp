/*
 * Completes a typed file name with the dialog pattern's text from its last dot on.
 */
#include "platform/window_system.h"

#include "platform/files.h"

namespace platform {

std::string with_default_extension(std::string path, std::string_view pattern, file_system& files)
{
    if (path.empty() || files.exists(path))
        return path;
    auto name = path.find_last_of('/');
    name = name == std::string::npos ? 0 : name + 1;
    auto dot = pattern.find_last_of('.');
    // With "*.apl", a missing "a.b/plot" becomes "a.b/plot.apl"; "a.b/" has no name part and
    // stays.
    if (path.size() > name && path.find('.', name) == std::string::npos && dot != std::string_view::npos)
        path += pattern.substr(dot);
    return path;
}

}  // namespace platform
