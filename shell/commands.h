// The menu commands and check box handlers of the main window.
#pragma once

#include <cstdint>
#include <string>

#include "apertures/text_reader.h"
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

// Opens the file and reads it to its end with `read`, which returns the
// reader's count; the failure to open or read it, if any.
platform::file_error read_text_file(const std::string& path, std::int32_t (*read)(apertures::text_reader&),
                                    std::int32_t& count);

// A message box naming the path, the error number and the system's text.
platform::command_result report_file_error(const platform::file_error& error);

}  // namespace shell
