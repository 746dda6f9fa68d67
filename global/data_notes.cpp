#include "data_notes.h"

#include "platform/platform.h"

namespace kervano {

void addReportNotes(const std::string& path, const std::vector<std::string>& lines, std::uintmax_t blockStart) {
    if (lines.empty()) return;
    std::string text;
    {
        ByteSource in = ByteSource::open(path);
        char buffer[1 << 16];
        while (const std::size_t n = in.read(buffer, sizeof buffer)) text.append(buffer, n);
    }
    if (blockStart > text.size()) raise(err::InvalidCall);
    std::size_t title = static_cast<std::size_t>(blockStart);
    while (title < text.size() && (text[title] == '\r' || text[title] == '\n')) ++title;
    const std::size_t end = text.find("\r\n", title);
    if (title == text.size() || end == std::string::npos) raise(err::InvalidCall);
    std::string notes;
    for (const std::string& line : lines) notes += line + "\r\n";
    text.insert(end + 2, notes);
    replaceFile(path, text);
}

}  // namespace kervano
