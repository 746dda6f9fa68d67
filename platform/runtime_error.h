#pragma once
// Run-time failures with the numbers and descriptions the system reports to users.
#include <exception>
#include <string>
#include <utility>

namespace kervano {

namespace err {
inline constexpr int InvalidCall = 5;       // "Invalid procedure call or argument"
inline constexpr int Overflow = 6;          // "Overflow"
inline constexpr int OutOfMemory = 7;       // "Out of memory"
inline constexpr int Subscript = 9;         // "Subscript out of range"
inline constexpr int DivisionByZero = 11;   // "Division by zero"
inline constexpr int TypeMismatch = 13;     // "Type mismatch"
inline constexpr int UserInterrupt = 18;    // "User interrupt occurred": the user pressed Cancel
inline constexpr int BadFileName = 52;      // "Bad file name or number"
inline constexpr int FileNotFound = 53;     // "File not found"
inline constexpr int FileExists = 58;       // "File already exists"
inline constexpr int InputPastEnd = 62;     // "Input past end of file"
inline constexpr int PermissionDenied = 70; // "Permission denied"
inline constexpr int PathFileAccess = 75;   // "Path/File access error"
inline constexpr int PathNotFound = 76;     // "Path not found"
}  // namespace err

// The standard description of an error number ("Application-defined or object-defined error"
// for numbers without one).
std::string errorDescription(int number);

struct RuntimeError : std::exception {
    int number;
    std::string description;

    explicit RuntimeError(int n) : number(n), description(errorDescription(n)) {}
    RuntimeError(int n, std::string text) : number(n), description(std::move(text)) {}
    const char* what() const noexcept override { return description.c_str(); }
};

[[noreturn]] void raise(int number);

// A run-time failure whose cause the routine that met it knows ("None of the values analysed
// varies"): the same number and description, and the cause, which describedWithReason adds in
// parentheses.
struct ExplainedError : RuntimeError {
    std::string cause;
    ExplainedError(const RuntimeError& e, std::string why)
        : RuntimeError(e.number, e.description), cause(std::move(why)) {}
};

// The error number of a file that could not be opened, written or removed, from its errno: a
// missing file is "File not found" when reading and "Path not found" (its folder is missing)
// otherwise; access and read-only refusals are "Permission denied", a name too long "Bad file
// name or number", anything else "Path/File access error".
int fileErrorNumber(int error, bool reading = false);

// Runs f and turns std::bad_alloc into "Out of memory", so callers that trap run-time
// failures trap exhaustion the same way.
template <class F>
decltype(auto) guardMemory(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        raise(err::OutOfMemory);
    }
}

}  // namespace kervano
