// The lines a front end's notes put at the head of a report its command has just written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "global/global.h"
#include "platform/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::ScratchDir;
using test_support::readBytes;

TEST(ReportNotes, HeadAReplacedReportOrTheBlockAppendedAfterItsEmptyLines) {
    struct Case {
        const char* name;
        std::string before;  // what the file held before the command
        std::string written; // what the command wrote: the whole report, or a block appended
        bool appended;
        std::vector<std::string> lines;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a replaced report", "", "[TITLE]\r\nrow 1\r\n", false, {"Note one"}, "Note one\r\n[TITLE]\r\nrow 1\r\n"},
        {"two notes keep their order", "", "[TITLE]\r\n", false, {"First", "Second"},
         "First\r\nSecond\r\n[TITLE]\r\n"},
        {"a block after two empty lines", "\r\n\r\n[B]  RW1\r\nold\r\n", "\r\n\r\n[B]  RW2\r\nnew\r\n", true,
         {"Note"}, "\r\n\r\n[B]  RW1\r\nold\r\n\r\n\r\nNote\r\n[B]  RW2\r\nnew\r\n"},
        {"the first block of a new file", "", "\r\n\r\n[B]  RW1\r\n", true, {"Note"}, "\r\n\r\nNote\r\n[B]  RW1\r\n"},
        {"no lines change nothing", "", "[TITLE]\r\n", false, {}, "[TITLE]\r\n"},
        {"an empty report", "", "", false, {"Note"}, "Note\r\n"},
        {"a block that wrote nothing", "x\r\n", "", true, {"Note"}, "x\r\nNote\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.write("report.txt", c.before + c.written);
        EXPECT_TRUE(addReportNotes(path, c.lines, c.appended ? c.before.size() : 0));
        EXPECT_EQ(readBytes(path), c.expected);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"report.txt"});  // no temporary file left
    }
    ScratchDir dir;
    const std::string path = dir.write("report.txt", "x\r\n");
    EXPECT_TRUE(addReportNotes(path, {"Note"}, 99)) << "a start beyond the end";
    EXPECT_EQ(readBytes(path), "x\r\nNote\r\n");
}

TEST(ReportNotes, ADeviceOrAPipeIsLeftAsItIsAndSaidSo) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(addReportNotes(fifo, {"Note"}));
    EXPECT_FALSE(addReportNotes("/dev/null", {"Note"}));
    EXPECT_TRUE(addReportNotes("/dev/null", {}));
    // Nor is anything made where there was no report, or of a folder.
    EXPECT_FALSE(addReportNotes(dir.file("none.txt"), {"Note"}));
    EXPECT_FALSE(addReportNotes(dir.path(), {"Note"}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pipe"});
}

TEST(ReportNotes, AReportThatCannotBeReplacedIsAFileErrorAndKeepsItsBytes) {
    ScratchDir dir;
    const std::string path = dir.write("report.txt", "[TITLE]\r\nrow\r\n");
    FailingWrites full(4);
    ScopedServices services(&ui(), &full);
    EXPECT_THROW(addReportNotes(path, {"Note"}), FileError);
    EXPECT_EQ(readBytes(path), "[TITLE]\r\nrow\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"report.txt"});  // no temporary file left
}

}  // namespace
}  // namespace kervano
