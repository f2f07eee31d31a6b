#include "platform/ports.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::uint8_t simulated_card::port_read(std::uint16_t port)
{
    std::uint8_t value = registers_[port];
    log_.push_back({port_access::kind::read, port, value});
    return value;
}

void simulated_card::port_write(std::uint16_t port, std::uint8_t value)
{
    registers_[port] = value;
    log_.push_back({port_access::kind::write, port, value});
}

namespace {

class port_file final : public port_io {
public:
    explicit port_file(int fd) : fd_(fd) {}
    ~port_file() override { ::close(fd_); }
    port_file(const port_file&) = delete;
    port_file& operator=(const port_file&) = delete;

    // Port access cannot fail on the bus; a failing device file reads as a
    // floating bus (0xFF) and drops the write, as an absent card would.
    std::uint8_t port_read(std::uint16_t port) override
    {
        std::uint8_t value = 0xFF;
        if (::pread(fd_, &value, 1, port) != 1)
            value = 0xFF;
        return value;
    }
    void port_write(std::uint16_t port, std::uint8_t value) override
    {
        [[maybe_unused]] auto written = ::pwrite(fd_, &value, 1, port);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<port_io> open_port_file(const std::string& path, file_error& error)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = error_from_errno(errno, path);
        return nullptr;
    }
    return std::make_unique<port_file>(fd);
}

}  // namespace platform
