#pragma once
// The bytes of one input, read once from start to end through one file descriptor: a regular
// file, a pipe, a FIFO, a device or standard input. Nothing is read twice and nothing is
// reopened, so a pipe or a FIFO with one writer gives every byte it carries.
#include <cstddef>
#include <optional>
#include <string>

namespace kervano {

class ByteSource {
public:
    // Opens path for reading: "Bad file name or number" for an empty path, "File not found"
    // when it does not exist, "Path not found" for a missing folder, "Permission denied", and
    // "Path/File access error" when it is a folder or cannot be read. A FIFO is opened once its
    // writer is there.
    static ByteSource open(const std::string& path);
    // Standard input; it stays open when the source is closed.
    static ByteSource standardInput();
    // A file as it stands, to show what a program wrote to it: a regular file only, opened
    // without waiting for a writer and read no further than its length when opened, so that a
    // device (/dev/zero, /dev/full), a FIFO, a pipe or a terminal is never read and a file that
    // goes on growing is not followed. Nothing for anything else or what cannot be opened.
    static std::optional<ByteSource> openWritten(const std::string& path);

    ByteSource(ByteSource&& other) noexcept;
    ByteSource& operator=(ByteSource&& other) noexcept;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    ~ByteSource();

    // Reads up to size bytes into buffer: how many, 0 at the end (and once closed).
    // "Path/File access error" when reading fails.
    std::size_t read(char* buffer, std::size_t size);
    bool isOpen() const { return fd_ >= 0; }
    void close();

private:
    ByteSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
    int fd_ = -1;
    bool owned_ = false;
    bool ended_ = false;  // a terminal gives more after its end of file; the input stops there
    std::size_t left_ = static_cast<std::size_t>(-1);  // bytes it may still give
};

}  // namespace kervano
