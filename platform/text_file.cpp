#include "text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "bounded_input.h"
#include "runtime_error.h"

namespace kervano {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TextReader::TextReader(const std::string& path, std::size_t maxLineBytes)
    : TextReader(ByteSource::open(path), maxLineBytes) {}

TextReader::TextReader(ByteSource source, std::size_t maxLineBytes)
    : source_(std::move(source)), buffer_(kBufferSize), maxLineBytes_(maxLineBytes) {}

TextReader::~TextReader() { close(); }

void TextReader::close() { source_.close(); }

std::string_view TextReader::peek(std::size_t size) {
    while (len_ - pos_ < size && readMore()) {
    }
    return {buffer_.data() + pos_, std::min(size, len_ - pos_)};
}

bool TextReader::fill() {
    if (pos_ < len_) return true;
    pos_ = len_ = 0;
    return readMore();
}

// Keeps the unread bytes, moved to the front of the buffer (which grows when they fill it), and
// reads more after them; false at the end of the file.
bool TextReader::readMore() {
    if (!source_.isOpen()) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
    }
    if (len_ == buffer_.size()) {
        // A line of this length is no line of a data file or a report (a device, a binary file):
        // it is refused before it costs more memory.
        if (len_ >= maxLineBytes_)
            throw RuntimeError(err::OutOfMemory, "A line of " + boundText(maxLineBytes_) +
                                                     " or more, longer than any line Kervano reads: check that "
                                                     "this is the file you meant");
        buffer_.resize(2 * buffer_.size());
    }
    const std::size_t got = source_.read(buffer_.data() + len_, buffer_.size() - len_);
    len_ += got;
    return got > 0;
}

std::string TextReader::readLine() { return std::string(nextLine()); }

std::string_view TextReader::nextLineFromFile() {
    if (!fill()) raise(err::InputPastEnd);
    std::size_t scanned = pos_;  // no CR before this
    for (;;) {
        const char* base = buffer_.data();
        const void* found = std::memchr(base + scanned, '\r', len_ - scanned);
        // A CR that is the last byte read may be followed by an LF still in the file.
        const std::size_t cr = found ? static_cast<std::size_t>(static_cast<const char*>(found) - base) : len_;
        if (cr + 1 < len_) {
            const std::string_view line(base + pos_, cr - pos_);
            pos_ = cr + 1;
            if (pos_ < len_ && base[pos_] == '\n') ++pos_;
            return line;
        }
        const std::size_t start = pos_;
        if (!readMore()) {
            // The end of the file: what is left is the last line, without its CR if it has one.
            base = buffer_.data();
            const std::string_view line(base + pos_, cr - start);
            pos_ = len_;
            return line;
        }
        scanned = cr - start;  // readMore moved the unread bytes to the front
    }
}

TextWriter::TextWriter(const std::string& path, OpenMode mode) {
    if (path.empty()) raise(err::BadFileName);
    if (isDirectory(path)) raise(err::PathFileAccess);
    if (mode == OpenMode::CreateNew) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) raise(err::FileExists);
            raise(fileErrorNumber(errno));
        }
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            raise(err::PathFileAccess);
        }
        return;
    }
    file_ = std::fopen(path.c_str(), mode == OpenMode::Append ? "ab" : "wb");
    if (!file_) raise(fileErrorNumber(errno));
}

TextWriter::~TextWriter() {
    if (file_) std::fclose(file_);
}

void TextWriter::writeLine(std::string_view text) {
    if (!file_) raise(err::BadFileName);
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputs("\r\n", file_) == EOF)
        raise(err::PathFileAccess);
}

void TextWriter::write(std::string_view text) {
    if (!file_) raise(err::BadFileName);
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) raise(err::PathFileAccess);
}

void TextWriter::close() {
    if (!file_) return;
    const bool failed = std::fflush(file_) != 0 || std::ferror(file_);
    const bool closeFailed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed || closeFailed) raise(err::PathFileAccess);
}

void deleteFile(const std::string& path) {
    if (path.empty()) raise(err::BadFileName);
    if (isDirectory(path)) raise(err::PathFileAccess);
    if (std::remove(path.c_str()) != 0) {
        if (errno == ENOENT) raise(err::FileNotFound);
        raise(fileErrorNumber(errno, true));
    }
}

std::vector<std::string> readAllLines(const std::string& path, std::size_t maxLineBytes) {
    TextReader reader(path, maxLineBytes);
    std::vector<std::string> lines;
    while (!reader.atEnd()) lines.push_back(reader.readLine());
    return lines;
}

std::optional<std::string> paneText(const std::string& path) {
    std::optional<std::string> text;
    try {
        std::optional<ByteSource> written = ByteSource::openWritten(path);
        if (!written) return text;
        TextReader reader(std::move(*written));
        text = "\r\n";
        struct stat st {};
        // Room for the file and its line ends at once.
        if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) text->reserve(static_cast<std::size_t>(st.st_size) + 64);
        while (!reader.atEnd()) {
            *text += reader.nextLine();
            *text += "\r\n";
        }
    } catch (const RuntimeError&) {
        // The pane keeps what was read before the failure.
    } catch (const std::bad_alloc&) {
    }
    return text;
}

}  // namespace kervano
