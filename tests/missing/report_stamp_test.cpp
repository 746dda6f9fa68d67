// The header line put into a report just written: at its head, or at the head of the block just
// appended after its empty lines; nothing for a dataset without missing landmarks.
#include <gtest/gtest.h>

#include "morphometry/missing/missing.h"
#include "platform/platform.h"
#include "tests/support/scratch_dir.h"

namespace kervano::missing {
namespace {

TEST(StampReport, PutsTheLineAtTheHeadOfWhatWasWritten) {
    test_support::ScratchDir dir;
    Summary s;
    s.add(Method::Tps, 3, 2);
    const std::string line = "Missing landmarks: 3 landmarks in 2 specimens estimated by thin-plate spline (tps)\r\n";
    struct Case {
        const char* what;
        std::string before;
        // Byte offset where the text just written begins; 0 takes the whole file as new.
        std::uintmax_t from;
        std::string after;
    };
    const std::string earlier = "[KERVANO - halfsib design RESULTS]  RW1\r\nQST = 1\r\n";
    const std::string block = "\r\n\r\n[KERVANO - halfsib design RESULTS]  RW2\r\nQST = 2\r\n";
    // In the second case `from` is 50, the length of `earlier`. The two CR LF pairs that open
    // `block` are passed over, so the line lands at byte 54 and everything before it keeps its
    // bytes. An offset past the end counts as the end: 99 in a file of 3 bytes appends the line.
    const std::vector<Case> cases{
        {"a report replaced", "Title\r\nIndividual\t1\r\n", 0, line + "Title\r\nIndividual\t1\r\n"},
        {"a block appended after empty lines", earlier + block, earlier.size(),
         earlier + "\r\n\r\n" + line + "[KERVANO - halfsib design RESULTS]  RW2\r\nQST = 2\r\n"},
        {"an empty report", "", 0, line},
        {"an offset beyond the end", "x\r\n", 99, "x\r\n" + line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("report.txt", c.before);
        EXPECT_TRUE(stampReport(path, c.from, s));
        EXPECT_EQ(test_support::readBytes(path), c.after);
    }
    const std::string path = dir.write("plain.txt", "Title\r\n");
    EXPECT_TRUE(stampReport(path, 0, Summary{}));
    EXPECT_EQ(test_support::readBytes(path), "Title\r\n");
    // The cases share one file name, so two names are expected; a third would be a file left
    // behind by stamping.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"plain.txt", "report.txt"}));
}

TEST(StampReport, NeedsAFileItCanReadBack) {
    test_support::ScratchDir dir;
    Summary s;
    s.add(Method::Drop, 1, 1);
    // Having no content is not what fails here, since the empty report above is stamped and
    // returns true.
    EXPECT_FALSE(stampReport("/dev/null", 0, s));
    EXPECT_FALSE(stampReport(dir.file("none.txt"), 0, s));
    EXPECT_FALSE(stampReport(dir.path(), 0, s));
}

}  // namespace
}  // namespace kervano::missing
