// One byte at a 16-bit I/O port: the plotter card and the PC's interrupt and
// DMA controllers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

class port_io {
public:
    virtual ~port_io() = default;
    virtual std::uint8_t port_read(std::uint16_t port) = 0;
    virtual void port_write(std::uint16_t port, std::uint8_t value) = 0;
};

struct port_access {
    enum class kind : std::uint8_t { read, write };
    kind what;
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const port_access&) const = default;
};

// A card with no plotter behind it: every register reads back the last byte
// written to it (0 before the first write). Every access is recorded so that
// tests can check the exact sequence.
class simulated_card final : public port_io {
public:
    std::uint8_t port_read(std::uint16_t port) override;
    void port_write(std::uint16_t port, std::uint8_t value) override;

    // Sets what a register holds without recording an access.
    void preset(std::uint16_t port, std::uint8_t value) { registers_[port] = value; }
    const std::vector<port_access>& log() const { return log_; }
    void clear_log() { log_.clear(); }

private:
    std::array<std::uint8_t, 65536> registers_{};
    std::vector<port_access> log_;
};

// The real ports through a device file such as /dev/port (the file offset is
// the port number). Nothing on failure, with `error` filled in.
std::unique_ptr<port_io> open_port_file(const std::string& path, file_error& error);

}  // namespace platform
