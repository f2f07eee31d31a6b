// A file given without a menu command (dropped on the window, or named on
// the window's command line): its content says which command it is for.
#pragma once

#include <string>
#include <string_view>

#include "platform/window_system.h"

namespace shell {

enum class file_kind { aperture_list, plot_file, rs274x };

// From the file's first bytes. RS-274X is told by its own blocks: units
// (%MO) or apertures defined in the file (%AD, %AM). A format block (%FS)
// alone does not tell, since the classic plot files start with one too.
// An aperture list starts with a line such as "D10 C 50 50 0 F"; anything
// else is taken for a classic plot file.
file_kind kind_of_file(std::string_view head);

// Runs the Aperture command, the Gerber command or the import on `path`.
platform::command_result open_file(const std::string& path);

}  // namespace shell
