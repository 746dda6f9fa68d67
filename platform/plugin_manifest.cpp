/*
 * Turns a checksum list into names and hashes, all or nothing. One pass cuts the text into lines,
 * checks each and stores its hash in lower case. The first line refused empties the list and ends
 * the pass, so a caller gets either all entries or a line number. Blank lines are skipped but
 * still counted in that number.
 */
#include "plugin_manifest.h"

#include <algorithm>
#include <set>

namespace kervano {
namespace {

bool isSha256(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// A name of a file of the folder itself, nothing a line or a terminal could take for more.
bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

ParsedManifest parsePluginManifest(std::string_view text) {
    ParsedManifest manifest;
    // Views into text, not into the stored names, which can move as the vector grows.
    std::set<std::string_view> names;
    long number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without LF ends at text.size(); start then passes the end and the loop
        // stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // Hash at 0..63, separators at 64 and 65; more than 66 characters means the name has at
        // least one.
        const bool separated = line.size() > 66 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*');
        const std::string_view name = separated ? line.substr(66) : std::string_view();
        if (!separated || !isSha256(line.substr(0, 64)) || !isPlainName(name) || !names.insert(name).second) {
            manifest.files.clear();
            manifest.badLine = number;
            return manifest;
        }
        std::string hash(line.substr(0, 64));
        for (char& c : hash)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        manifest.files.push_back({std::string(name), std::move(hash)});
    }
    return manifest;
}

}  // namespace kervano
