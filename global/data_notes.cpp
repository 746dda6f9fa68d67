#include "data_notes.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/platform.h"

namespace kervano {

bool addReportNotes(const std::string& path, const std::vector<std::string>& lines, std::uintmax_t blockStart) {
    if (lines.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // Read as the file stands once opened: should it have been swapped for a FIFO or a device
    // since, that is never read (nor waited on).
    std::optional<ByteSource> in = ByteSource::openWritten(path);
    if (!in) throw FileError(path, "could not be read", errno);
    std::string text;
    char buffer[1 << 16];
    try {
        while (const std::size_t got = in->read(buffer, sizeof buffer)) text.append(buffer, got);
    } catch (const RuntimeError&) {
        throw FileError(path, "could not be read", errno);
    }
    std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(blockStart), text.size());
    while (text.compare(at, 2, "\r\n") == 0) at += 2;
    std::string notes;
    for (const std::string& line : lines) notes += line + "\r\n";
    text.insert(at, notes);
    replaceFile(path, text);
    return true;
}

}  // namespace kervano
