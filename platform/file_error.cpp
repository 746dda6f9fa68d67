/*
 * Joins a file's path and the system's reason to a numbered run-time error, and words a caught
 * error for a message, with more detail when it proves to be a FileError.
 */
#include <cstring>
#include <utility>

#include "safe_files.h"

namespace kervano {

// An error of 0 means there is no system reason, so problem is then what alone.
FileError::FileError(std::string file, const std::string& what, int error)
    : RuntimeError(fileErrorNumber(error)),
      path(std::move(file)),
      problem(error ? what + ": " + std::strerror(error) : what),
      systemError(error) {}

std::string describedWithReason(const RuntimeError& e) {
    const auto* file = dynamic_cast<const FileError*>(&e);
    return file ? e.description + " (" + file->reason() + ")" : e.description;
}

std::string writeFailure(const std::string& path, const RuntimeError& e) {
    const auto* file = dynamic_cast<const FileError*>(&e);
    return file ? file->reason() : path + " could not be written: " + e.description;
}

}  // namespace kervano
