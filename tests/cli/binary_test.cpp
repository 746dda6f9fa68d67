// A few runs of the real program, for its exit codes and streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "tests/cli/cli_harness.h"

namespace kervano::cli::testing {
namespace {

int exitStatusOf(const std::string& arguments) {
    const std::string command = std::string("'") + KERVANO_CLI_PATH + "' " + arguments + " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(CliBinary, ExitCodes) {
    EXPECT_EQ(exitStatusOf("open '" + fixture("four-squares.txt") + "' tree"), 0);
    EXPECT_EQ(exitStatusOf("open '" + fixture("distances-marker.txt") + "'"), 1);
    EXPECT_EQ(exitStatusOf("nonsense"), 2);
    EXPECT_EQ(exitStatusOf(""), 2);
}

}  // namespace
}  // namespace kervano::cli::testing
