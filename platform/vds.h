// Virtual DMA Services: the presence flag and the Get Version query.
#pragma once

#include <cstdint>

namespace platform {

// What Get Version hands back, register by register.
struct vds_registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    bool carry = false;
};

class vds {
public:
    virtual ~vds() = default;
    virtual bool vds_present() = 0;
    virtual vds_registers get_version() = 0;
};

// This platform has no VDS: not present, and Get Version fails (carry set,
// every register 0).
vds& absent_vds();

// For tests: answers as configured.
class fixed_vds final : public vds {
public:
    fixed_vds(bool present, vds_registers answer) : present_(present), answer_(answer) {}
    bool vds_present() override { return present_; }
    vds_registers get_version() override { return answer_; }

private:
    bool present_;
    vds_registers answer_;
};

}  // namespace platform
