#include "data_notes.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/platform.h"

namespace kervano {

bool addReportNotes(const std::string& path, const std::vector<std::string>& lines, std::uintmax_t blockStart) {
    if (lines.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "could not be read", errno);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw FileError(path, "could not be read", errno);
    std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(blockStart), text.size());
    while (text.compare(at, 2, "\r\n") == 0) at += 2;
    std::string notes;
    for (const std::string& line : lines) notes += line + "\r\n";
    text.insert(at, notes);
    replaceFile(path, text);
    return true;
}

}  // namespace kervano
