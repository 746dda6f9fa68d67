#include "byte_source.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "runtime_error.h"

namespace kervano {

ByteSource ByteSource::open(const std::string& path) {
    if (path.empty()) raise(err::BadFileName);
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) raise(fileErrorNumber(errno, true));
    // Wrapping the descriptor before the checks lets the destructor close it when the next step
    // raises.
    ByteSource source(fd, true);
    // Asked of what was opened, not of the path again: a folder is no input.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) raise(err::PathFileAccess);
    return source;
}

ByteSource ByteSource::standardInput() { return ByteSource(STDIN_FILENO, false); }

std::optional<ByteSource> ByteSource::openWritten(const std::string& path) {
    if (path.empty()) return std::nullopt;
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    ByteSource source(fd, true);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    source.left_ = static_cast<std::size_t>(st.st_size);
    return source;
}

ByteSource::ByteSource(ByteSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)), ended_(other.ended_),
      left_(other.left_) {}

ByteSource& ByteSource::operator=(ByteSource&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        ended_ = other.ended_;
        left_ = other.left_;
    }
    return *this;
}

ByteSource::~ByteSource() { close(); }

void ByteSource::close() {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = -1;
    owned_ = false;
}

std::size_t ByteSource::read(char* buffer, std::size_t size) {
    size = std::min(size, left_);
    if (fd_ < 0 || ended_ || size == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) {
            ended_ = got == 0;
            left_ -= static_cast<std::size_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) raise(err::PathFileAccess);
    }
}

}  // namespace kervano
