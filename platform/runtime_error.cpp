/*
 * Translates between error numbers, their descriptions and the system's errno values. A raised
 * number gets its text from errorDescription as the RuntimeError is built, and fileErrorNumber
 * picks the number for a failed file operation.
 */
#include "runtime_error.h"

#include <cerrno>

namespace kervano {

std::string errorDescription(int number) {
    switch (number) {
        case err::InvalidCall: return "Invalid procedure call or argument";
        case err::Overflow: return "Overflow";
        case err::OutOfMemory: return "Out of memory";
        case err::Subscript: return "Subscript out of range";
        case err::DivisionByZero: return "Division by zero";
        case err::UserInterrupt: return "User interrupt occurred";
        case err::TypeMismatch: return "Type mismatch";
        case err::BadFileName: return "Bad file name or number";
        case err::FileNotFound: return "File not found";
        case err::FileExists: return "File already exists";
        case err::InputPastEnd: return "Input past end of file";
        case err::PermissionDenied: return "Permission denied";
        case err::PathFileAccess: return "Path/File access error";
        case err::PathNotFound: return "Path not found";
        default: return "Application-defined or object-defined error";
    }
}

void raise(int number) { throw RuntimeError(number); }

int fileErrorNumber(int error, bool reading) {
    switch (error) {
        // The same errno reads two ways: a missing file being read gives 53, while creating one in
        // a missing folder gives 76.
        case ENOENT: return reading ? err::FileNotFound : err::PathNotFound;
        case ENOTDIR: return err::PathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return err::PermissionDenied;
        case ENAMETOOLONG: return err::BadFileName;
        // Whatever has no case of its own ends here, a full disk (ENOSPC) for example, as 75.
        default: return err::PathFileAccess;
    }
}

}  // namespace kervano
