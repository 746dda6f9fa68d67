/*
 * Small string helpers that work on whole values and report refused input through raise. Deletion
 * builds a new string, while path splitting scans back from the end for the last separator.
 */
#include "text_utils.h"

#include "platform/platform.h"

namespace kervano {
namespace {

// Positions are walked with 16-bit counters, so longer strings cannot be handled.
void requireInt16Length(const std::string& s) {
    if (s.size() > static_cast<std::size_t>(kInt16Max)) raise(err::Overflow);
}

bool isSeparatorChar(char c) { return c == '\\' || c == '/'; }

}  // namespace

void miReplace(std::string& strline, const std::string& ch, i16 pos, i16 nsustit) {
    // The length check comes first, so an oversized string fails even when there would be nothing
    // to delete.
    requireInt16Length(strline);
    if (ch.size() != 1 || nsustit <= 0) return;
    const char target = ch[0];
    std::string result;
    result.reserve(strline.size());
    int deleted = 0;
    // Positions are 1-based: from "a.b.c" with ch ".", pos 3 and nsustit 1, the stop at 2 stays,
    // the one at 4 goes, giving "a.bc".
    for (std::size_t j = 1; j <= strline.size(); ++j) {
        const char c = strline[j - 1];
        if (c == target && static_cast<long long>(j) >= pos && deleted < nsustit) {
            ++deleted;
            continue;
        }
        result.push_back(c);
    }
    strline = std::move(result);
}

std::string GetFileName(std::string strPath) {
    requireInt16Length(strPath);
    const std::size_t last = strPath.find_last_of("\\:");
    if (last == std::string::npos) return strPath;
    return strPath.substr(last + 1);
}

void SeparatePathAndFileName(const std::string& FullPath, std::string* Path, std::string* FileName) {
    if (FullPath.empty()) raise(err::InvalidCall);
    std::size_t i = FullPath.size();  // 1-based position of the last separator, 0 for none
    while (i > 0 && !isSeparatorChar(FullPath[i - 1])) --i;
    // An empty path was refused above, so this holds only for a closing separator.
    if (i == FullPath.size()) return;
    if (i == 0) {
        if (Path) *Path = sys().currentFolder();
        if (FileName) *FileName = FullPath;
        return;
    }
    // For "C:\d\a.txt" i is 5, giving "C:\d" and "a.txt".
    if (Path) *Path = FullPath.substr(0, i - 1);
    if (FileName) *FileName = FullPath.substr(i);
}

bool IsSeparator(const std::string& Character) { return Character == "\\" || Character == "/"; }

}  // namespace kervano
