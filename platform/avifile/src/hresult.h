// Where the library's errors become the platform's result codes.
#pragma once

#include "avifile/vfw.h"
#include "error.h"

namespace avifile {

// Only the category survives: offset, text and sysErrno are dropped, so a caller that needs them
// must read the Error first. The switch names every category; the last return serves a value
// outside the enumeration.
inline HRESULT ToHresult(const Error& e) {
    switch (e.category) {
        case ErrorCategory::Io:
            return AVIERR_FILEREAD;
        case ErrorCategory::Malformed:
            return AVIERR_BADFORMAT;
        case ErrorCategory::Unsupported:
            return AVIERR_UNSUPPORTED;
        case ErrorCategory::Cancelled:
            return AVIERR_USERABORT;
        case ErrorCategory::NoMemory:
            return AVIERR_MEMORY;
        case ErrorCategory::BadArgument:
            return AVIERR_BADPARAM;
    }
    return AVIERR_ERROR;
}

}  // namespace avifile
