// The menu commands and check box handlers of the main window.
#pragma once

#include "platform/files.h"
#include "platform/window_system.h"

namespace shell {

platform::command_result aperture_command();
platform::command_result gerber_command();
platform::command_result plot_command();

void negative_clicked();
void mirror_clicked();
void scale_clicked();

// Reverses X in both plot lists about the extents.
void mirror_plot_lists();
// Every flash and draw on the console.
void list_plot_lists();

// A message box naming the path, the error number and the system's text.
platform::command_result report_file_error(const platform::file_error& error);

}  // namespace shell
