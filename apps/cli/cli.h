#pragma once
// The batch front end: runs steps in order on one data object and writes the same report files
// as the windows. Message boxes go to standard error as "title: text"; a question takes its
// default answer unless a flag answers it.
//
// Exit status: 0 when every step succeeded, 1 when a step failed, 2 on a usage error.
#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kervano::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs the steps named in args (the program's arguments without its name). out receives the
// step output, err the usage errors and step failures; ui shows the message boxes.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, ConsoleUi& ui);

// The usage error run reports for the steps of args, as it prints it after "kervano: ", found
// without running anything or touching a file; empty when the steps would run (or a step asks
// for its help).
std::string usageError(const std::vector<std::string>& args);

// The last resort for a failure that nothing else caught: its description on err and exit
// status 1, where the program would otherwise end without a word.
int reportEscaped(std::exception_ptr escaped, std::ostream& err);

}  // namespace kervano::cli
