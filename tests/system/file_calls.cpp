/*
 * Provides a few Win32 file calls on top of POSIX descriptors. CreateFileA allocates a handle
 * object around a descriptor and CloseHandle closes and frees it, so a handle must not be used or
 * closed again afterwards.
 */
#include "file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct FileHandleObject {
    int fd;
};

namespace {
unsigned errorMode = 0;
}

HANDLE CreateFileA(const char* path, std::uint32_t access, std::uint32_t /*shareMode*/,
                   const void* /*security*/, std::uint32_t disposition, std::uint32_t /*flags*/,
                   HANDLE /*templateFile*/) {
    if (path == nullptr || access != GENERIC_READ || disposition != OPEN_EXISTING) {
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    struct stat st {};
    // A folder is not a file that could be read.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    return new FileHandleObject{fd};
}

bool CloseHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::close(handle->fd) == 0;
    delete handle;
    return ok;
}

bool DeleteFileA(const char* path) {
    if (path == nullptr) return false;
    struct stat st {};
    // lstat doesn't follow links, so a link to a folder passes and only the link is removed.
    if (::lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path) == 0;
}

unsigned SetErrorMode(unsigned mode) {
    // Returning the old mode lets a caller restore it later.
    const unsigned previous = errorMode;
    errorMode = mode;
    return previous;
}
