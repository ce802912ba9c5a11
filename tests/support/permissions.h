// Root passes every file-permission check, so a test of an unreadable file or an unwritable
// folder would prove nothing when run as root (as CI is). While one of these is alive, the
// calling thread runs without the capabilities that bypass those checks.
#pragma once

namespace testsupport {

class PermissionChecksEnforced {
public:
    PermissionChecksEnforced();
    ~PermissionChecksEnforced();
    PermissionChecksEnforced(const PermissionChecksEnforced&) = delete;
    PermissionChecksEnforced& operator=(const PermissionChecksEnforced&) = delete;

    // False when the checks could not be put in force (the test should then skip).
    bool active() const { return active_; }

private:
    bool active_ = false;
    bool dropped_ = false;
    unsigned saved_[2] = {0, 0};  // the effective sets to restore
};

}  // namespace testsupport
