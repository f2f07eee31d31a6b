/*
 * Chooses a command for a file by its content: the first 64 KiB are read and classified, then the
 * path, not the bytes, goes to the aperture, Gerber or import command. A file that can't be opened
 * or read is reported and reaches none of them.
 */
#include "shell/open_file.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/services.h"
#include "shell/commands.h"

namespace shell {

namespace {

// What is read to tell the kind: the header blocks of an RS-274X file come
// well within it.
constexpr std::size_t head_size = 1 << 16;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Optional blanks, D and a D-code, blanks, then a shape letter.
bool starts_like_an_aperture_line(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    if (i == text.size() || (text[i] != 'D' && text[i] != 'd'))
        return false;
    const std::size_t digits = ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    const std::size_t blanks = i;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    // "D10 C" gives digits 1, blanks 3 and i 4, and passes. "D10C" fails for want of a blank, "D
    // C" for want of a digit.
    return i > blanks && blanks > digits && i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]));
}

}  // namespace

file_kind kind_of_file(std::string_view head)
{
    // Looked for anywhere in the head and before the aperture test, so one such block outweighs
    // how the text starts.
    for (std::string_view block : {"%MO", "%AD", "%AM"})
        if (head.find(block) != std::string_view::npos)
            return file_kind::rs274x;
    return starts_like_an_aperture_line(head) ? file_kind::aperture_list : file_kind::plot_file;
}

platform::command_result open_file(const std::string& path)
{
    platform::file_error error;
    std::unique_ptr<platform::input_file> file = platform::files().open_read(path, error);
    if (!file)
        return report_file_error(error);
    std::vector<std::uint8_t> head(head_size);
    // Cut to the bytes read, so the zero fill behind a short file is not classified.
    head.resize(file->read(head, error));
    if (error)
        return report_file_error(error);
    // Closed before the chosen command gets the path.
    file.reset();
    const file_kind kind = kind_of_file({reinterpret_cast<const char*>(head.data()), head.size()});
    if (kind == file_kind::aperture_list)
        return aperture_from(path);
    if (kind == file_kind::plot_file)
        return gerber_from(path);
    return import_from(path);
}

}  // namespace shell
