#pragma once
// Private to the safe files: the whole of a buffer to an open file.
#include <cstddef>

namespace kervano::safe_files_detail {

// Writes size bytes through the system service, resuming after short writes and interruptions:
// 0 when all went out, else the errno of the failure (ENOSPC for a write that makes no progress).
int writeAll(int fd, const char* data, std::size_t size);

}  // namespace kervano::safe_files_detail
