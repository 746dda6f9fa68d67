#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "safe_files.h"
#include "stale_temporaries.h"
#include "write_all.h"

namespace kervano {
namespace {

namespace fs = std::filesystem;
using safe_files_detail::removeStaleTemporaries;
using safe_files_detail::temporaryName;
using safe_files_detail::writeAll;

constexpr std::size_t kBufferSize = std::size_t{1} << 16;
constexpr const char* kNotCreated = "could not be created";
constexpr const char* kNotReplaced = "could not be replaced";

unsigned long long randomTag(std::random_device& random) {
    return (static_cast<unsigned long long>(random()) << 32) ^ random();
}

// The folder of where (path, or the file its link names).
std::string folderOf(const std::string& where) {
    const fs::path target(where);
    return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

// A new file beside where under a name nobody can guess, created exclusively (never a file or
// link somebody else placed there), its mode 0666 less the umask, as any file the user writes.
// Failures name path.
int createBeside(const std::string& where, const std::string& path, std::string& temp) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name kept short enough for any folder: a long file name is cut in its temporary one.
        temp = temporaryName(folderOf(where), fs::path(where).filename().string(), randomTag(random));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) throw FileError(path, kNotCreated, errno);
    }
    throw FileError(path, kNotCreated, EEXIST);
}

// A file without a name in the folder of where, which the system removes however the process
// ends, until it is linked; -1 where the file system cannot make one (or /proc, through which it
// is linked, is missing).
int createUnnamed(const std::string& where) {
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    return ::open(folderOf(where).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)where;
    return -1;
#endif
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path) : path_(path) {
    if (path.empty()) throw FileError(path, kNotCreated, ENOENT);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw FileError(path, kNotCreated, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // A device, a pipe or a terminal (/dev/null, /dev/stdout) is written as it is: there
            // is nothing to replace, and renaming over it would put a file in its place.
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) throw FileError(path, kNotCreated, errno);
            inPlace_ = true;
            buffer_.reserve(kBufferSize);
            return;
        }
        // Through a symbolic link the file it names is replaced, the link stays.
        struct stat link {};
        std::error_code ec;
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            const fs::path target = fs::canonical(path, ec);
            if (!ec) target_ = target.string();
        }
    }
    const std::string& where = target_.empty() ? path : target_;
    // What a run that was killed mid-write left here goes first.
    removeStaleTemporaries(folderOf(where));
    fd_ = createUnnamed(where);
    if (fd_ < 0) fd_ = createBeside(where, path, temp_);
    // Held until the rename: a later run never takes the file of a writer it cannot see for a
    // stale one.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    buffer_.reserve(kBufferSize);
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (fd_ >= 0) ::close(fd_);  // a file without a name goes with it
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

void ReplacementFile::send(std::string_view bytes) {
    if (const int error = writeAll(fd_, bytes.data(), bytes.size())) {
        discard();
        throw FileError(path_, "could not be written completely", error);
    }
}

void ReplacementFile::write(std::string_view text) {
    if (fd_ < 0 || finished_) raise(err::BadFileName);
    if (buffer_.size() + text.size() <= kBufferSize) {
        buffer_.append(text);
        return;
    }
    send(buffer_);
    buffer_.clear();
    // A piece larger than the buffer goes out as it is, without a copy.
    if (text.size() >= kBufferSize)
        send(text);
    else
        buffer_.append(text);
}

void ReplacementFile::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

void ReplacementFile::finish() {
    if (finished_) return;
    if (fd_ < 0) raise(err::BadFileName);
    send(buffer_);
    buffer_.clear();
    int error = ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;  // a device need not sync
    if (inPlace_) {
        if (::close(fd_) != 0 && !error) error = errno;
        fd_ = -1;
    }
    if (error) {
        discard();
        throw FileError(path_, "could not be written completely", error);
    }
    finished_ = true;
}

void ReplacementFile::commit() {
    finish();
    if (inPlace_ || (fd_ < 0 && temp_.empty())) return;  // written in place, or committed before
    if (temp_.empty()) linkUnnamed();
    const std::string& target = target_.empty() ? path_ : target_;
    if (std::rename(temp_.c_str(), target.c_str()) != 0) {
        const int error = errno;
        discard();
        throw FileError(path_, kNotReplaced, error);
    }
    temp_.clear();
    ::close(fd_);  // written and flushed already; this releases the lock
    fd_ = -1;
}

// Gives the file without a name its temporary name beside the target, for the rename.
void ReplacementFile::linkUnnamed() {
    const std::string& where = target_.empty() ? path_ : target_;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(folderOf(where), fs::path(where).filename().string(), randomTag(random));
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = name;
            return;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    discard();
    throw FileError(path_, kNotReplaced, error);
}

void replaceFile(const std::string& path, std::string_view text) {
    ReplacementFile file(path);
    file.write(text);
    file.commit();
}

}  // namespace kervano
