#include "text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime_error.h"

namespace kervano {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void raiseOpenFailure(int e, bool forReading) {
    switch (e) {
        case ENOENT: raise(forReading ? err::FileNotFound : err::PathNotFound);
        case ENOTDIR: raise(err::PathNotFound);
        case EACCES:
        case EPERM:
        case EROFS: raise(err::PermissionDenied);
        case ENAMETOOLONG: raise(err::BadFileName);
        default: raise(err::PathFileAccess);
    }
}

}  // namespace

TextReader::TextReader(const std::string& path) : buffer_(kBufferSize) {
    if (path.empty()) raise(err::BadFileName);
    if (isDirectory(path)) raise(err::PathFileAccess);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) raiseOpenFailure(errno, true);
}

TextReader::~TextReader() { close(); }

void TextReader::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool TextReader::fill() {
    if (pos_ < len_) return true;
    if (!file_) return false;
    len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    if (len_ == 0 && std::ferror(file_)) raise(err::PathFileAccess);
    return len_ > 0;
}

bool TextReader::atEnd() { return !fill(); }

std::string TextReader::readLine() {
    if (!fill()) raise(err::InputPastEnd);
    std::string line;
    while (fill()) {
        const char* start = buffer_.data() + pos_;
        const char* end = buffer_.data() + len_;
        const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(end - start)));
        if (!cr) {
            line.append(start, end);
            pos_ = len_;
            continue;
        }
        line.append(start, cr);
        pos_ += static_cast<std::size_t>(cr - start) + 1;
        if (fill() && buffer_[pos_] == '\n') ++pos_;
        return line;
    }
    return line;
}

TextWriter::TextWriter(const std::string& path, OpenMode mode) {
    if (path.empty()) raise(err::BadFileName);
    if (isDirectory(path)) raise(err::PathFileAccess);
    if (mode == OpenMode::CreateNew) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) raise(err::FileExists);
            raiseOpenFailure(errno, false);
        }
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            raise(err::PathFileAccess);
        }
        return;
    }
    file_ = std::fopen(path.c_str(), mode == OpenMode::Append ? "ab" : "wb");
    if (!file_) raiseOpenFailure(errno, false);
}

TextWriter::~TextWriter() {
    if (file_) std::fclose(file_);
}

void TextWriter::writeLine(std::string_view text) {
    if (!file_) raise(err::BadFileName);
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputs("\r\n", file_) == EOF)
        raise(err::PathFileAccess);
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
        raiseOpenFailure(errno, true);
    }
}

std::vector<std::string> readAllLines(const std::string& path) {
    TextReader reader(path);
    std::vector<std::string> lines;
    while (!reader.atEnd()) lines.push_back(reader.readLine());
    return lines;
}

std::optional<std::string> paneText(const std::string& path) {
    std::optional<std::string> text;
    try {
        TextReader reader(path);
        text = "\r\n";
        while (!reader.atEnd()) {
            *text += reader.readLine();
            *text += "\r\n";
        }
    } catch (const RuntimeError&) {
        // The pane keeps what was read before the failure.
    } catch (const std::bad_alloc&) {
    }
    return text;
}

}  // namespace kervano
