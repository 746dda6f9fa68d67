#pragma once
// Bytes fed to a reader through a pipe or a FIFO, as a shell gives them (<(cat file), a named
// pipe, a pipe on standard input): a writer thread writes them in small pieces while the reader
// reads, and closes its end when done, as a process that ends would.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

namespace kervano::test_support {

// Writes bytes in pieces. A reader that stops early closes its end: the feeds ignore SIGPIPE, so
// the next write fails (EPIPE) instead of ending the process.
inline void writeAll(int fd, const std::string& bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
        if (n <= 0) break;  // the reader went away
        at += static_cast<std::size_t>(n);
    }
}

// An anonymous pipe: path() names its reading end ("/dev/fd/N"), readFd() is that end.
class PipeFeed {
public:
    explicit PipeFeed(std::string bytes, std::size_t piece = 4093) {
        ::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        read_ = fds[0];
        writer_ = std::thread([fd = fds[1], bytes = std::move(bytes), piece] {
            writeAll(fd, bytes, piece);
            ::close(fd);
        });
    }
    ~PipeFeed() {
        if (read_ >= 0) ::close(read_);  // a writer blocked on a full pipe gets EPIPE and ends
        writer_.join();
    }
    PipeFeed(const PipeFeed&) = delete;
    PipeFeed& operator=(const PipeFeed&) = delete;
    std::string path() const { return "/dev/fd/" + std::to_string(read_); }
    int readFd() const { return read_; }

private:
    int read_ = -1;
    std::thread writer_;
};

// A FIFO at path with one writer, which opens it (waiting for the reader), writes once and closes.
class FifoFeed {
public:
    FifoFeed(const std::string& path, std::string bytes, std::size_t piece = 4093) : path_(path) {
        ::signal(SIGPIPE, SIG_IGN);
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        writer_ = std::thread([path, bytes = std::move(bytes), piece] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            writeAll(fd, bytes, piece);
            ::close(fd);
        });
    }
    ~FifoFeed() {
        // A writer still waiting for a reader is released by one that opens and closes at once;
        // its writes then fail.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        writer_.join();
        ::unlink(path_.c_str());
    }
    FifoFeed(const FifoFeed&) = delete;
    FifoFeed& operator=(const FifoFeed&) = delete;

private:
    std::string path_;
    std::thread writer_;
};

}  // namespace kervano::test_support
