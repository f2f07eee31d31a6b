// The platform services the logic uses, installed once by the front end (or
// by a test) and reached through these accessors.
#pragma once

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/vds.h"

namespace platform {

struct services {
    console* con = nullptr;
    port_io* ports = nullptr;
    memory* heap = nullptr;
    file_system* files = nullptr;
    vds* vds_service = nullptr;
};

services& installed();

inline console& con() { return *installed().con; }
inline port_io& ports() { return *installed().ports; }
inline memory& heap() { return *installed().heap; }
inline file_system& files() { return *installed().files; }
inline vds& vds_service() { return *installed().vds_service; }

// Installs a set for its lifetime and puts the earlier one back after.
class scoped_services {
public:
    explicit scoped_services(const services& set) : saved_(installed()) { installed() = set; }
    ~scoped_services() { installed() = saved_; }
    scoped_services(const scoped_services&) = delete;
    scoped_services& operator=(const scoped_services&) = delete;

private:
    services saved_;
};

}  // namespace platform
