#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "safe_files.h"
#include "write_all.h"

namespace kervano {
namespace {

namespace fs = std::filesystem;
using safe_files_detail::writeAll;

constexpr std::size_t kBufferSize = std::size_t{1} << 16;
constexpr const char* kNotCreated = "could not be created";

// A new file beside where (path, or the file its link names) under a name nobody can guess,
// created exclusively (never a file or link somebody else placed there), its mode 0666 less the
// umask, as any file the user writes. Failures name path.
int createBeside(const std::string& where, const std::string& path, std::string& temp) {
    const fs::path target(where);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
        // The name kept short enough for any folder: a long file name is cut in its temporary one.
        temp = (folder / ("." + target.filename().string().substr(0, 160) + ".tmp-" + std::to_string(::getpid()) +
                          "-" + std::to_string(tag)))
                   .string();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) throw FileError(path, kNotCreated, errno);
    }
    throw FileError(path, kNotCreated, EEXIST);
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
    fd_ = createBeside(target_.empty() ? path : target_, path, temp_);
    buffer_.reserve(kBufferSize);
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (fd_ >= 0) ::close(fd_);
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
    if (::close(fd_) != 0 && !error) error = errno;
    fd_ = -1;
    if (error) {
        discard();
        throw FileError(path_, "could not be written completely", error);
    }
    finished_ = true;
}

void ReplacementFile::commit() {
    finish();
    if (temp_.empty()) return;  // written in place
    const std::string& target = target_.empty() ? path_ : target_;
    if (std::rename(temp_.c_str(), target.c_str()) != 0) {
        const int error = errno;
        discard();
        throw FileError(path_, "could not be replaced", error);
    }
    temp_.clear();
}

void replaceFile(const std::string& path, std::string_view text) {
    ReplacementFile file(path);
    file.write(text);
    file.commit();
}

}  // namespace kervano
