#pragma once
// Sequential text files. Bytes are kept as they are (no re-encoding). A line read ends at
// CR LF or at a lone CR; a lone LF stays part of the line. Lines written end with CR LF.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"

namespace kervano {

// The longest line a reader takes unless told otherwise: a longer one is "Out of memory" with a
// description that states the bound, raised before the reader's buffer grows past it.
inline constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

class TextReader {
public:
    // Opens path for reading: "File not found" when it does not exist, "Path/File access error"
    // when it is a folder or cannot be read.
    explicit TextReader(const std::string& path, std::size_t maxLineBytes = kMaxLineBytes);
    // Reads the lines of source (a pipe, a FIFO or standard input as well as a file), once.
    explicit TextReader(ByteSource source, std::size_t maxLineBytes = kMaxLineBytes);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // True once every line has been read.
    bool atEnd() { return pos_ == len_ && !fill(); }
    // The next line without its line end; "Input past end of file" after the last line.
    std::string readLine();
    // The same line as a view into the reader's buffer, valid until the next read: no copy.
    // Inline while the line and the byte after its CR are in the buffer.
    std::string_view nextLine() {
        const char* base = buffer_.data();
        if (const void* found = pos_ < len_ ? std::memchr(base + pos_, '\r', len_ - pos_) : nullptr) {
            const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - base);
            if (cr + 1 < len_) {
                const std::string_view line(base + pos_, cr - pos_);
                pos_ = cr + 1 + (base[cr + 1] == '\n');
                return line;
            }
        }
        return nextLineFromFile();
    }
    // The next bytes, up to size of them (fewer at the end), without consuming them: what a
    // caller looks at before the lines are read, from the same stream.
    std::string_view peek(std::size_t size);
    void close();

private:
    bool fill();
    bool readMore();
    std::string_view nextLineFromFile();
    ByteSource source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::size_t maxLineBytes_;
};

enum class OpenMode { Output, Append, CreateNew };

class TextWriter {
public:
    // Output replaces the file, Append adds to it (both create it when missing). CreateNew makes
    // a new file readable by its owner only and is "File already exists" (58) when the name is
    // taken, so a file somebody else placed there is never written. Other failures are "Path not
    // found", "Permission denied" or "Path/File access error".
    TextWriter(const std::string& path, OpenMode mode);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Writes text followed by CR LF.
    void writeLine(std::string_view text);
    // Writes text as it is (lines the caller ended), in one call.
    void write(std::string_view text);
    // Flushes and closes; a failed write surfaces here as "Path/File access error".
    void close();

private:
    std::FILE* file_ = nullptr;
};

// Deletes a file: "File not found" when there is none.
void deleteFile(const std::string& path);

// Whole-file helpers for callers that show or compare a file as it stands.
std::vector<std::string> readAllLines(const std::string& path, std::size_t maxLineBytes = kMaxLineBytes);

// A report as a results pane shows it: CR LF, then every line of the file followed by CR LF.
// Read as it stands (ByteSource::openWritten): nothing when it is not a regular file (a device,
// a FIFO, a pipe, a terminal is never read back) or cannot be opened; a failure while reading
// ends the text there.
std::optional<std::string> paneText(const std::string& path);

}  // namespace kervano
