// The console on standard output and input: lines end in LF, output is
// buffered and flushed before every read and at flush().
#pragma once

#include <string>

#include "platform/console.h"

namespace platform {

class stdio_console final : public console {
public:
    stdio_console() = default;
    ~stdio_console() override { flush(); }
    stdio_console(const stdio_console&) = delete;
    stdio_console& operator=(const stdio_console&) = delete;

    void write_text(std::string_view text) override;
    void write_int(std::int64_t value, int width) override;
    void end_line() override;
    void write_lines(std::string_view lines) override;
    std::optional<std::string> read_line() override;
    void flush();

private:
    void flush_when_full();
    void write_out(std::string_view bytes);  // to the standard output, whole
    std::string out_;
    std::string in_;
    bool input_ended_ = false;
};

}  // namespace platform
