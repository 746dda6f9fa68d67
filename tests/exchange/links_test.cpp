// The wireframe links file: its forms, and every refusal with its file and line.
#include <gtest/gtest.h>

#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

using Links = std::vector<std::pair<int, int>>;

// These inputs cover blank, tab, comma and semicolon as separators, LF, CR LF and a lone CR as
// line ends, and a line of column names, an empty line and a comment, which give no pair.
TEST(Links, EveryFormReadsToThePairs) {
    EXPECT_EQ(readLinks("1 2\n2 3\r\n3\t4\n", "l.txt"), (Links{{1, 2}, {2, 3}, {3, 4}}));
    // The lone CR ends the line of 5 and 6, so '10 , 1' is a pair of its own; it stays (10, 1),
    // unsorted, and needs no line end after it.
    EXPECT_EQ(readLinks("from,to\n1,2\n\n# a comment\n 5 ; 6 \r10 , 1", "l.csv"), (Links{{1, 2}, {5, 6}, {10, 1}}));
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the '1' would join \xBF.
    EXPECT_EQ(readLinks("\xEF\xBB\xBF" "1 2\n", "bom.txt"), (Links{{1, 2}}));
    const test_support::ScratchDir dir;
    test_support::writeBytes(dir.file("links.txt"), "1 2\n2 32767\n");
    EXPECT_EQ(readLinksFile(dir.file("links.txt")), (Links{{1, 2}, {2, 32767}}));
}

TEST(Links, RefusalsNameTheFileAndTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"1 2\n1 2 3\n", "l.txt:2: '1 2 3' is not a link 'A B' of two landmark numbers; correct it"},
        {"1 2\n0 3\n", "l.txt:2: '0' is not a landmark number (a whole number from 1 to 32767); correct it"},
        {"1 32768\n", "l.txt:1: '32768' is not a landmark number (a whole number from 1 to 32767); correct it"},
        {"1 2.5\n", "l.txt:1: '2.5' is not a landmark number (a whole number from 1 to 32767); correct it"},
        {"4 4\n", "l.txt:1: landmark 4 is joined to itself; a link joins two landmarks"},
        {"# nothing\n\n", "l.txt: no links; write one pair of landmark numbers 'A B' a line"},
        {"1 2\na b\n", "l.txt:2: 'a' is not a landmark number (a whole number from 1 to 32767); correct it"},
        {"1 " + std::string(300, '2') + "\n",
         "l.txt:1: a line of more than 256 characters is no link 'A B'; check that this is the links file"},
    };
    for (const auto& [text, message] : cases) {
        // The trace is cut because one of the texts is over 300 characters long.
        SCOPED_TRACE(text.substr(0, 20));
        try {
            readLinks(text, "l.txt");
            ADD_FAILURE() << "not refused";
        } catch (const ExchangeError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    try {
        readLinksFile("/nonexistent/links.txt");
        ADD_FAILURE() << "not refused";
    } catch (const ExchangeError& e) {
        EXPECT_EQ(std::string(e.what()), "/nonexistent/links.txt: cannot be opened; check the name and that you may read it");
    }
}

}  // namespace
}  // namespace kervano::exchange::testing
