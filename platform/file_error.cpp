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
    if (const auto* file = dynamic_cast<const FileError*>(&e)) return e.description + " (" + file->reason() + ")";
    if (const auto* explained = dynamic_cast<const ExplainedError*>(&e)) return e.description + " (" + explained->cause + ")";
    return e.description;
}

std::string writeFailure(const std::string& path, const RuntimeError& e) {
    const auto* file = dynamic_cast<const FileError*>(&e);
    return file ? file->reason() : path + " could not be written: " + e.description;
}

}  // namespace kervano
