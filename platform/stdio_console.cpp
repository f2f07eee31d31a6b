#include "platform/stdio_console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/stop_signal.h"

namespace platform {

namespace {
constexpr std::size_t flush_size = 1 << 16;

// Waits until standard input can be read. A stop signal is let in only
// inside the wait, so one that came just before it (while the prompt was
// being written, say) ends the wait rather than being missed by a read that
// then blocks for good. False when a stop signal ended it.
bool wait_for_input()
{
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    bool readable = pending_stop() == 0;
    if (readable) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        sigset_t during = before;
        sigdelset(&during, SIGINT);
        sigdelset(&during, SIGTERM);
        readable = ::ppoll(&input, 1, nullptr, &during) >= 0 || errno != EINTR;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return readable;
}

}  // namespace

void stdio_console::write_text(std::string_view text)
{
    out_ += text;
    flush_when_full();
}

void stdio_console::write_int(std::int64_t value, int width)
{
    append_int(out_, value, width);
    flush_when_full();
}

void stdio_console::end_line()
{
    out_ += '\n';
    flush_when_full();
}

// A large block goes out as it is, after what came before it, not copied.
void stdio_console::write_lines(std::string_view lines)
{
    if (lines.size() < flush_size) {
        write_text(lines);
        return;
    }
    flush();
    write_out(lines);
}

void stdio_console::flush_when_full()
{
    if (out_.size() >= flush_size)
        flush();
}

void stdio_console::flush()
{
    write_out(out_);
    out_.clear();
}

void stdio_console::write_out(std::string_view rest)
{
    while (!rest.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // nowhere to write the transcript: drop it rather than spin
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<std::string> stdio_console::read_line()
{
    flush();
    for (;;) {
        auto end = in_.find('\n');
        if (end != std::string::npos) {
            std::string line = in_.substr(0, end);
            in_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (input_ended_) {
            if (in_.empty())
                return std::nullopt;
            return std::exchange(in_, {});
        }
        if (!wait_for_input()) {
            check_stop();
            continue;  // another signal than a stop
        }
        char block[4096];
        ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            check_stop();
            continue;
        }
        if (n <= 0)
            input_ended_ = true;
        else
            in_.append(block, static_cast<std::size_t>(n));
    }
}

}  // namespace platform
