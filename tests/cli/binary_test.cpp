// A few runs of the real program, for its exit codes and streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

// The program's standard output for arguments, run with the environment settings env.
std::string outputOf(const std::string& env, const std::string& arguments) {
    const std::string command = env + " '" + KERVANO_CLI_PATH + "' " + arguments + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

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

// The program finds the sample data it was built or installed with, from its own folder.
TEST(CliBinary, DemoFindsTheBundledDataAndVersionIsPrinted) {
    test_support::ScratchDir dir;
    const std::string out = outputOf("", "demo '" + dir.file("demo") + "'");
    EXPECT_NE(out.find("288 specimens in 3 populations and 36 families, 12 landmarks each"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir.file("demo/relative-warps.txt")));
    EXPECT_EQ(outputOf("", "--version"), std::string("kervano ") + KERVANO_VERSION_TEXT + "\n");
}

// The genetic axis is painted by the program itself, which sets up Qt for a batch run, to PNG and
// SVG; R.dat lands in the folder it runs in.
TEST(CliBinary, DrawsTheGeneticAxisAsPngAndSvg) {
    test_support::ScratchDir dir;
    const std::string points = std::string(KERVANO_DATA_DIR) + "/sample-points.txt";
    const std::string command = "cd '" + dir.path() + "' && '" + KERVANO_CLI_PATH + "' open '" + points +
                                "' rwa -q --affine yes -o r.txt gmatrix -q -o g.txt --bootstrap 0 plot genetic-axis -o "
                                "a.png plot genetic-axis --direction heritable -o h.svg >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_EQ(test_support::readBytes(dir.file("a.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    const std::string svg = test_support::readBytes(dir.file("h.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("Most heritable direction"), std::string::npos);
}

// Reports use the decimal separator of the user's regional settings; the data files are read
// the same way whatever they are.
TEST(CliBinary, ReportsFollowTheRegionalDecimalSeparator) {
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) GTEST_SKIP() << "no locale sources to build de_DE";
    test_support::ScratchDir dir;
    const std::string build = "localedef -i de_DE -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0 && !std::filesystem::exists(dir.file("de_DE.UTF-8")))
        GTEST_SKIP() << "localedef could not build de_DE";
    const std::string args = "open '" + fixture("balanced-halfsib.txt") + "' halfsib -o '" + dir.file("h.txt") + "'";
    const std::string german = outputOf("LOCPATH='" + dir.path() + "' LC_ALL=de_DE.UTF-8", args);
    EXPECT_NE(german.find("heritability = 3,11E+00\tF1 = 8,00E+00\t"), std::string::npos) << german;
    const std::string plain = outputOf("LC_ALL=C", args);
    EXPECT_NE(plain.find("heritability = 3.11E+00\tF1 = 8.00E+00\t"), std::string::npos) << plain;
}

}  // namespace
}  // namespace kervano::cli::testing
