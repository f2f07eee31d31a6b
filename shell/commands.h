// The menu commands and check box handlers of the main window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "apertures/text_reader.h"
#include "platform/files.h"
#include "platform/window_system.h"

namespace shell {

platform::command_result aperture_command();
platform::command_result gerber_command();
platform::command_result import_command();
platform::command_result plot_command();

// The same commands with their file already chosen (dropped on the window or
// named on the command line).
platform::command_result aperture_from(const std::string& path);
platform::command_result gerber_from(const std::string& path);
platform::command_result import_from(const std::string& path);

// The loads after the file is open: read, report, set the load flag; the
// status bar names the file `name`.
platform::command_result read_apertures(platform::input_file& file, const std::string& name);
platform::command_result read_gerber(platform::input_file& file, const std::string& name);

// The file dialog, then `from` on the file chosen; Cancel is said on the
// status bar as "WHAT: none chosen".
platform::command_result from_dialog(std::string_view title, std::string_view pattern, std::string_view what,
                                     platform::command_result (*from)(const std::string&));
// The file opened, then read by `read` under its name; a file that cannot be
// opened is reported.
platform::command_result open_and_read(const std::string& path,
                                       platform::command_result (*read)(platform::input_file&, const std::string&));

void negative_clicked();
void mirror_clicked();
void scale_clicked();

// Reverses X in both plot lists about the extents.
void mirror_plot_lists();

// Reads the open file to its end with `read`, which returns the reader's
// count; the failure to read it, if any.
platform::file_error read_text(platform::input_file& file, std::int32_t (*read)(apertures::text_reader&),
                               std::int32_t& count);

// A message box naming the path, the error number and the system's text; the
// status bar says the same.
platform::command_result report_file_error(const platform::file_error& error);

// The message box of a refused command (caption "Help"), and the status bar
// saying which command was refused and why.
platform::command_result refuse(std::string_view command, std::string_view why);

// The message box of a command that needs an aperture list first; true when
// it was shown.
bool refused_without_apertures(std::string_view command);

// The last part of a path, as the status bar names a loaded file.
std::string file_name_of(const std::string& path);

}  // namespace shell
