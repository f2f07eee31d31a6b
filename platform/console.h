// The console: the operator's transcript window, for line output and line input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class console {
public:
    virtual ~console() = default;
    virtual void write_text(std::string_view text) = 0;
    // Right-aligned in a field of `width` characters; width 0 adds no blanks,
    // and a wider number takes the room it needs.
    virtual void write_int(std::int64_t value, int width) = 0;
    virtual void end_line() = 0;
    // Whole lines, each ending in LF, as write_text and end_line would put
    // them; for long runs of lines made elsewhere.
    virtual void write_lines(std::string_view lines);
    // One line typed by the operator, without its line end; nothing at end of input.
    virtual std::optional<std::string> read_line() = 0;
};

// Appends the text write_int puts out; shared by every implementation.
void append_int(std::string& out, std::int64_t value, int width);
// The same text written at `out`, at most max_int_text bytes past
// max(width, 0); returns its end.
constexpr int max_int_text = 20;
char* put_int(char* out, std::int64_t value, int width);

// For tests and for front ends that show the transcript themselves: the text
// is collected in memory (lines end in LF) and the operator's lines come from
// a queue.
class memory_console final : public console {
public:
    void write_text(std::string_view text) override { text_ += text; }
    void write_int(std::int64_t value, int width) override { append_int(text_, value, width); }
    void end_line() override { text_ += '\n'; }
    void write_lines(std::string_view lines) override { text_ += lines; }
    std::optional<std::string> read_line() override;

    void add_input(std::string line) { input_.push_back(std::move(line)); }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
    std::vector<std::string> input_;
    std::size_t next_input_ = 0;
};

}  // namespace platform
