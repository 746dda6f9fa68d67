/*
 * Names temporary files after the process that writes them, and later uses that name to delete the
 * ones whose process has ended. temporaryName and writerOf must agree on the layout, since the
 * process id is read back from the text. The sweep narrows step by step: entry type, name,
 * process, then owner and lock of the opened file. A failure at one of these steps leaves the file
 * in place.
 */
#include "stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace kervano::safe_files_detail {
namespace {

constexpr std::string_view kMark = ".tmp-";

bool allDigits(std::string_view text) {
    if (text.empty() || text.size() > 20) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The process id of a temporary file's name ".NAME.tmp-PID-TAG", or 0 when name is not one.
pid_t writerOf(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return 0;
    // The last mark counts, so a target whose own name holds ".tmp-" still parses.
    const std::size_t mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark == 0) return 0;
    const std::string_view rest = name.substr(mark + kMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) || !allDigits(rest.substr(dash + 1)))
        return 0;
    const std::string_view digits = rest.substr(0, dash);
    // Nine digits reach 999999999 at most, which a 32-bit pid_t holds, so the sum below cannot
    // overflow.
    if (digits.size() > 9) return 0;
    pid_t pid = 0;
    for (const char c : digits) pid = pid * 10 + (c - '0');
    return pid;
}

// Signal 0 only probes. EPERM means the process exists under another user, so ESRCH alone counts
// as gone.
bool processIsGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the file name of the folder open as dirFd when it is still the plain file of this
// user's that nobody holds locked, under its lock.
void removeIfUnlocked(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat now {};
        // The name may have passed to another file between the open and the lock, so device and
        // inode must still match.
        if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            ::unlinkat(dirFd, name, 0);
    }
    ::close(fd);
}

}  // namespace

std::string temporaryName(const std::string& folder, const std::string& targetName, unsigned long long tag) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/') name += '/';
    return name + "." + targetName.substr(0, 160) + std::string(kMark) + std::to_string(::getpid()) + "-" +
           std::to_string(tag);
}

void removeStaleTemporaries(const std::string& folder) {
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    // From here the stream owns dirFd and closedir closes it; only a failed fdopendir leaves that
    // to this function.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        const pid_t pid = writerOf(entry->d_name);
        if (pid > 0 && processIsGone(pid)) removeIfUnlocked(dirFd, entry->d_name);
    }
    ::closedir(dir);
}

}  // namespace kervano::safe_files_detail
