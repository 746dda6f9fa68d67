// The header line of a report of a dataset with missing landmarks, put into the report a
// command has written, so that every report writer stays as it is.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "missing.h"
#include "platform/platform.h"

namespace kervano::missing {

bool stampReport(const std::string& path, std::uintmax_t from, const Summary& summary) {
    if (summary.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "could not be read", errno);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw FileError(path, "could not be read", errno);
    std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(from), text.size());
    while (text.compare(at, 2, "\r\n") == 0) at += 2;
    text.insert(at, headerLine(summary) + "\r\n");
    replaceFile(path, text);
    return true;
}

}  // namespace kervano::missing
