#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

std::optional<int> OutputPathError(const std::string& path) {
    auto problem = [](int error) { return std::optional<int>(error); };
    if (path.empty()) return problem(ENOENT);
    if (path.find('\0') != std::string::npos) return problem(EINVAL);
    // PATH_MAX counts the terminating null, so a path of exactly that many characters is already
    // too long.
    if (path.size() >= PATH_MAX) return problem(ENAMETOOLONG);
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For out/a.avi the folder is out. A bare a.avi is looked up in the current folder, and /a.avi
    // keeps its slash, since cutting before it would leave an empty folder.
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    if (name.empty()) return problem(EISDIR);

    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return problem(errno);
    if (!S_ISDIR(st.st_mode)) return problem(ENOTDIR);
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 for no limit or an error, and the length is then not checked.
    if (nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax)) {
        return problem(ENAMETOOLONG);
    }
    // A symbolic link is replaced as a link, wherever it points.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return problem(EISDIR);
    // The file is written under a temporary name beside the target, so the folder itself must
    // take new entries, whether or not the target exists. Checked with the effective identity,
    // the one the writer's open will meet.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return problem(errno);
    return std::nullopt;
}

PathEntry LookAtPath(const std::string& path) {
    PathEntry entry;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return entry;
    if (S_ISREG(st.st_mode)) {
        entry.kind = PathEntry::Kind::File;
    } else if (S_ISDIR(st.st_mode)) {
        entry.kind = PathEntry::Kind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        entry.kind = PathEntry::Kind::Link;
        char target[PATH_MAX + 1];
        // readlink adds no terminator, so the text is taken by its length.
        const ssize_t n = ::readlink(path.c_str(), target, PATH_MAX);
        if (n > 0) entry.linkTarget.assign(target, static_cast<std::size_t>(n));
    } else {
        entry.kind = PathEntry::Kind::Other;
        entry.otherKind = S_ISFIFO(st.st_mode)   ? "a named pipe"
                          : S_ISSOCK(st.st_mode) ? "a socket"
                                                 : "a device";
    }
    return entry;
}

}  // namespace platform
