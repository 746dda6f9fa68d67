#pragma once
// Inputs read whole, with a stated bound: every file an option or a step reads at once (a G
// matrix, an import, a table, a session) is refused beyond so many bytes in all or in one line,
// with a message that names the file (and the line), states the bound and says what to do, so a
// device (/dev/zero), a pipe without end or a wrong file costs no more memory than the bound.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace kervano {

struct InputBounds {
    std::size_t maxBytes;      // in all
    std::size_t maxLineBytes;  // in one line, its end (LF, CR LF or a lone CR) not counted
};

// An input refused; what() is the whole message, "FILE: ..." or "FILE:LINE: ...".
struct InputRefused : std::runtime_error {
    enum Why { Unreadable, BeyondBound } why;  // a folder, or not opened or read; or too large
    InputRefused(Why reason, const std::string& message) : std::runtime_error(message), why(reason) {}
};

// The whole of the input path names ("-" is standard input), read once through one stream (a
// file, a pipe, a FIFO, a device), at most bounds.maxBytes of it. reader names what reads it in
// the messages ("import", "--g-matrix"). InputRefused when it is a folder, cannot be opened or
// read, or holds more than either bound.
std::string readBoundedInput(const std::string& path, const InputBounds& bounds, const std::string& reader);

// A bound as the messages state it: "64 MB", "512 kB", "100 bytes" (units of 1024).
std::string boundText(std::size_t bytes);

}  // namespace kervano
