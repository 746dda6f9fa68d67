#pragma once
// Private to the replaced files: the names of their temporary files, and the removal of the ones
// an interrupted run left behind.
#include <string>

namespace kervano::safe_files_detail {

// The temporary file of a replacement of target in folder: "." + target's name (cut to 160
// bytes) + ".tmp-" + this process's id + "-" + tag.
std::string temporaryName(const std::string& folder, const std::string& targetName, unsigned long long tag);

// Removes from folder every temporary file of that naming whose process is gone: its id names no
// running process, the file is a plain file of this user's, and nobody holds its lock (the
// writer of a replacement holds it until the rename, so a live writer that this host cannot see,
// in another process namespace or on another machine sharing the folder, keeps its file). Files
// of other names, links, folders and files it cannot judge stay. Never fails.
void removeStaleTemporaries(const std::string& folder);

}  // namespace kervano::safe_files_detail
