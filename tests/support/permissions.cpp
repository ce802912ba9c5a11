#include "permissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr unsigned Bit(int cap) { return 1u << (cap % 32); }

// The capabilities that let a process past the owner/mode checks of files and folders.
constexpr unsigned kOverrides =
    Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH) | Bit(CAP_FOWNER);

bool GetCaps(__user_cap_header_struct& header, __user_cap_data_struct (&data)[2]) {
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_header_struct& header, __user_cap_data_struct (&data)[2]) {
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

PermissionChecksEnforced::PermissionChecksEnforced() {
    if (::geteuid() != 0) {
        active_ = true;  // an ordinary user meets the checks anyway
        return;
    }
    __user_cap_header_struct header{};
    __user_cap_data_struct data[2]{};
    if (!GetCaps(header, data)) return;
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    data[0].effective &= ~kOverrides;  // all three live in the first 32 bits
    if (!SetCaps(header, data)) return;
    dropped_ = true;
    active_ = true;
}

PermissionChecksEnforced::~PermissionChecksEnforced() {
    if (!dropped_) return;
    __user_cap_header_struct header{};
    __user_cap_data_struct data[2]{};
    if (!GetCaps(header, data)) return;
    data[0].effective = saved_[0];
    data[1].effective = saved_[1];
    SetCaps(header, data);
}

}  // namespace testsupport
