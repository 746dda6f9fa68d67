#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "safe_files.h"
#include "write_all.h"

namespace kervano {
namespace {

using safe_files_detail::writeAll;

constexpr const char* kNotOpened = "could not be opened for appending";

// One file of an append, open and locked.
struct LockedFile {
    int fd = -1;
    off_t length = 0;      // before the block
    bool created = false;  // by this append
};

int openForAppend(const std::string& path, int flags) {
    // Without O_NONBLOCK a FIFO with no reader would hold the open for ever; the file is
    // refused below unless it is a regular file anyway.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | flags, 0666);
    if (fd < 0 && errno == ELOOP) throw FileError(path, "is a symbolic link, which is never followed; remove it", 0);
    return fd;
}

// Opens path (creating it when missing) and takes its lock, making sure the file locked is the
// one the name still stands for: another run may have removed an empty file it had created.
LockedFile lockForAppend(const std::string& path) {
    for (;;) {
        LockedFile f;
        f.fd = openForAppend(path, 0);
        if (f.fd < 0 && errno == ENOENT) {
            f.fd = openForAppend(path, O_CREAT | O_EXCL);
            f.created = f.fd >= 0;
            if (f.fd < 0 && errno == EEXIST) continue;
        }
        if (f.fd < 0) throw FileError(path, kNotOpened, errno);
        struct stat st {};
        if (::fstat(f.fd, &st) != 0) {
            const int error = errno;
            ::close(f.fd);
            throw FileError(path, kNotOpened, error);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(f.fd);
            throw FileError(path, "is not a plain file; only a plain file is appended to", 0);
        }
        ::fcntl(f.fd, F_SETFL, O_WRONLY | O_APPEND);
        while (::flock(f.fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                const int error = errno;
                ::close(f.fd);
                throw FileError(path, "could not be locked", error);
            }
        struct stat now {};
        if (::fstat(f.fd, &st) == 0 && ::lstat(path.c_str(), &now) == 0 && st.st_dev == now.st_dev &&
            st.st_ino == now.st_ino) {
            f.length = st.st_size;
            return f;
        }
        ::close(f.fd);
    }
}

// Cuts a file back to its length before the append; one this append created goes away (under
// its lock, so a run waiting for it sees the name gone and opens afresh).
void rollBack(const std::string& path, const LockedFile& f) {
    if (f.created && f.length == 0)
        ::unlink(path.c_str());
    else if (::ftruncate(f.fd, f.length) != 0) {
        // Nothing more can be done for this file; the failure that led here is reported.
    }
}

}  // namespace

void appendBlocks(const std::vector<AppendedBlock>& blocks) {
    std::vector<LockedFile> files;
    files.reserve(blocks.size());
    auto closeAll = [&] {
        for (const LockedFile& f : files) ::close(f.fd);  // closing releases the lock
    };
    try {
        for (const AppendedBlock& b : blocks) files.push_back(lockForAppend(b.path));
    } catch (...) {
        for (std::size_t j = 0; j < files.size(); ++j) rollBack(blocks[j].path, files[j]);
        closeAll();
        throw;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (const int error = writeAll(files[i].fd, blocks[i].text.data(), blocks[i].text.size())) {
            for (std::size_t j = 0; j < files.size(); ++j) rollBack(blocks[j].path, files[j]);
            closeAll();
            throw FileError(blocks[i].path, "could not be written completely", error);
        }
    }
    closeAll();
}

}  // namespace kervano
