#include <cerrno>
#include <cstring>

#include "safe_files.h"
#include "services.h"
#include "write_all.h"

namespace kervano {

int fileErrorNumber(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return err::PathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return err::PermissionDenied;
        case ENAMETOOLONG: return err::BadFileName;
        default: return err::PathFileAccess;
    }
}

FileError::FileError(std::string file, const std::string& what, int error)
    : RuntimeError(fileErrorNumber(error)),
      path(std::move(file)),
      problem(error ? what + ": " + std::strerror(error) : what),
      systemError(error) {}

std::string describedWithReason(const RuntimeError& e) {
    const auto* file = dynamic_cast<const FileError*>(&e);
    return file ? e.description + " (" + file->reason() + ")" : e.description;
}

namespace safe_files_detail {

int writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const long n = sys().writeFile(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno ? errno : EIO;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace safe_files_detail
}  // namespace kervano
