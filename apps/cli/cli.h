#pragma once
// The batch front end: runs steps in order on one data object and writes the same report files
// as the windows. Message boxes go to standard error as "title: text"; a question takes its
// default answer unless a flag answers it.
//
// Exit status: 0 when every step succeeded, 1 when a step failed, 2 on a usage error.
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

}  // namespace kervano::cli
