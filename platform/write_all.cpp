/*
 * Drains a buffer through the injected write call, where each result means advance, retry or stop
 * with an errno value.
 */
#include "write_all.h"

#include <cerrno>

#include "services.h"

namespace kervano::safe_files_detail {

int writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const long n = sys().writeFile(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno ? errno : EIO;
        }
        // Retrying a write that takes nothing could loop forever.
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace kervano::safe_files_detail
