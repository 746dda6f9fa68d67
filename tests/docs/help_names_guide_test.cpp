// Every help text ends by naming the user's guide, and the program of the build names the copy
// of the guide that the build holds where an installation keeps it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/cli/steps.h"
#include "tests/cli/cli_harness.h"

namespace kervano::cli::testing {
namespace {

std::string lastLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return {};
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1, text.size() - (start == std::string::npos ? 0 : start + 1) - 1);
}

// The guide named by a help text's last line, or "" when the line names none.
std::string guideNamed(const std::string& help) {
    const std::string line = lastLine(help);
    const std::string prefix = "User's guide: ";
    const std::string suffix = "; manual page: man kervano";
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + suffix.size() ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

TEST(HelpNamesTheGuide, OverviewAndEveryStep) {
    std::vector<std::vector<std::string>> asks{{"--help"}, {"-h"}};
    for (const auto& step : stepDefinitions()) asks.push_back({step.name, "--help"});
    for (const auto& args : asks) {
        SCOPED_TRACE(args.front());
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, kExitOk);
        const std::string guide = guideNamed(r.out);
        EXPECT_NE(guide, "") << "last line: " << lastLine(r.out);
        EXPECT_EQ(std::filesystem::path(guide).filename(), "guide.md");
    }
    // A usage error shows the overview on standard error, ending the same way.
    EXPECT_NE(guideNamed(runCli({}).err), "");
}

TEST(HelpNamesTheGuide, TheBuiltProgramNamesAGuideThatIsThere) {
    for (const std::string args : {"--help", "rwa --help"}) {
        SCOPED_TRACE(args);
        const std::string command = std::string("'") + KERVANO_CLI_PATH + "' " + args;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        EXPECT_EQ(::pclose(pipe), 0);
        const std::string guide = guideNamed(out);
        ASSERT_NE(guide, "") << out;
        EXPECT_TRUE(std::filesystem::is_regular_file(guide)) << guide;
    }
}

}  // namespace
}  // namespace kervano::cli::testing
