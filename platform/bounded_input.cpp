#include "bounded_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <optional>

#include "byte_source.h"
#include "escaped_text.h"
#include "runtime_error.h"

namespace kervano {

std::string boundText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " kB";
    return std::to_string(bytes) + " bytes";
}

std::string readBoundedInput(const std::string& path, const InputBounds& bounds, const std::string& reader) {
    const std::string name = escapedText(path);  // as the messages name it
    struct stat st {};
    if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw InputRefused(InputRefused::Unreadable, name + ": is a folder; name a data file");
    std::optional<ByteSource> in;
    try {
        in.emplace(path == "-" ? ByteSource::standardInput() : ByteSource::open(path));
    } catch (const RuntimeError&) {
        throw InputRefused(InputRefused::Unreadable, name + ": cannot be opened; check the name and that you may read it");
    }
    std::string bytes;
    long line = 1;
    std::size_t lineBytes = 0;  // of the line being read
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    try {
        for (;;) {
            // One byte beyond the bound is enough to know it is passed.
            const std::size_t room = bounds.maxBytes + 1 - bytes.size();
            const std::size_t had = bytes.size();
            bytes.resize(had + std::min(kChunk, room));
            const std::size_t got = in->read(bytes.data() + had, bytes.size() - had);
            bytes.resize(had + got);
            if (got == 0) return bytes;
            for (std::size_t k = had; k < bytes.size(); ++k) {
                const char c = bytes[k];
                if (c == '\n' || c == '\r') {
                    // CR LF is one line end.
                    if (!(c == '\n' && k > 0 && bytes[k - 1] == '\r')) ++line;
                    lineBytes = 0;
                } else if (++lineBytes > bounds.maxLineBytes) {
                    throw InputRefused(InputRefused::BeyondBound, name + ":" + std::to_string(line) + ": a line longer than " +
                                       boundText(bounds.maxLineBytes) + ", the longest " + reader +
                                       " reads; check that this is the file you meant");
                }
            }
            if (bytes.size() > bounds.maxBytes)
                throw InputRefused(InputRefused::BeyondBound, name + ": more than " + boundText(bounds.maxBytes) + ", the most " + reader +
                                   " reads; check that this is the file you meant, or split it");
        }
    } catch (const RuntimeError&) {
        throw InputRefused(InputRefused::Unreadable, name + ": cannot be read; check the file");
    } catch (const std::bad_alloc&) {
        throw InputRefused(InputRefused::BeyondBound, name + ": cannot be read into memory; close other programs or split the file");
    }
}

}  // namespace kervano
