// The notifications that controls send to their dialog, with the platform's records and codes.
#pragma once

#include <cstdint>

#include "platform/host_window.h"

namespace platform::qt {

constexpr unsigned BN_CLICKED = 0;
constexpr unsigned NM_RELEASEDCAPTURE = 0u - 16u;
constexpr unsigned UDN_DELTAPOS = 0u - 722u;

constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_CLOSE = 0xF060;

constexpr unsigned MF_STRING = 0x0000;
constexpr unsigned MF_SEPARATOR = 0x0800;

struct NMHDR {
    void* hwndFrom;         // the control's widget
    std::uintptr_t idFrom;  // its dialog id
    unsigned code;
};

// UDN_DELTAPOS: sent before the up-down moves; a result of 0 lets the step happen.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;    // the position before the step
    int iDelta;  // the proposed change
};

}  // namespace platform::qt
