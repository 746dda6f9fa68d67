#pragma once
// Small text and path helpers of the data library; KERVANO_DATA publishes them as members.
// Positions are 1-based and every comparison is exact, byte by byte. None of them traps its
// own failures.
#include <string>

#include "platform/platform.h"

namespace kervano {

// Deletes from strline the first nsustit characters equal to ch that stand at position pos or
// later. A ch that is not exactly one character never matches; pos <= 1 considers the whole
// string; nsustit <= 0 deletes nothing. "Overflow" for a string beyond 32 767 characters.
void miReplace(std::string& strline, const std::string& ch, i16 pos, i16 nsustit);

// The text after the last "\" or ":" of strPath, the whole string when it has neither ("/" is
// not a separator here). "Overflow" for a path beyond 32 767 characters.
std::string GetFileName(std::string strPath);

// Splits FullPath at its last separator ("\" or "/") into the folder before it and the name
// after it. Without a separator the folder is the process's current folder and the name the
// whole path; a path ending with a separator assigns nothing. Either out value may be left
// out (nullptr). "Invalid procedure call or argument" for an empty FullPath.
void SeparatePathAndFileName(const std::string& FullPath, std::string* Path = nullptr, std::string* FileName = nullptr);

// True when Character is exactly "\" or exactly "/".
bool IsSeparator(const std::string& Character);

}  // namespace kervano
