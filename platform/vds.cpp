/*
 * One shared object without state reports that there is no service, so callers can query it
 * without a null check.
 */
#include "platform/vds.h"

namespace platform {

namespace {

class no_vds final : public vds {
public:
    bool vds_present() override { return false; }
    vds_registers get_version() override
    {
        vds_registers failed;
        failed.carry = true;
        return failed;
    }
};

}  // namespace

vds& absent_vds()
{
    static no_vds none;
    return none;
}

}  // namespace platform
