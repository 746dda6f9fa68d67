// Inputs read whole within a stated bound: what is within it comes back byte for byte, whatever
// it is read from; what passes it is refused with the file, the line, the bound and what to do,
// after reading no more than the bound.
#include <gtest/gtest.h>

#include "platform/bounded_input.h"
#include "platform/runtime_error.h"
#include "platform/text_file.h"
#include "tests/support/pipe_feed.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::PipeFeed;
using test_support::ScratchDir;

// The refusal of reading path, or "" when it was read; why receives its kind.
std::string refusalOf(const std::string& path, const InputBounds& bounds, InputRefused::Why* why = nullptr) {
    try {
        readBoundedInput(path, bounds, "the test");
    } catch (const InputRefused& e) {
        if (why) *why = e.why;
        return e.what();
    }
    return "";
}

TEST(BoundedInput, WithinTheBoundsEveryByteComesBack) {
    ScratchDir dir;
    const std::string bytes = "a\r\nbb\rccc\n" + std::string(100, 'x');
    const std::string path = dir.write("in.txt", bytes);
    EXPECT_EQ(readBoundedInput(path, {bytes.size(), 100}, "the test"), bytes);
    PipeFeed pipe(bytes, 7);
    EXPECT_EQ(readBoundedInput(pipe.path(), {bytes.size(), 100}, "the test"), bytes);
    EXPECT_EQ(readBoundedInput(dir.write("empty.txt", ""), {0, 0}, "the test"), "");
}

TEST(BoundedInput, BeyondABoundTheInputIsRefusedWithTheLineAndTheBound) {
    ScratchDir dir;
    struct Case {
        std::string what, bytes;
        InputBounds bounds;
        std::string message;  // after "FILE"
    };
    const std::string tooMuch = ": more than 10 bytes, the most the test reads; check that this is the file you meant, or split it";
    const std::vector<Case> cases{
        {"one byte too many", std::string(11, 'a'), {10, 100}, tooMuch},
        {"many lines, one byte too many", "a\nb\nc\nd\ne\nf", {10, 100}, tooMuch},
        {"a long first line", std::string(5, 'a'), {100, 4},
         ":1: a line longer than 4 bytes, the longest the test reads; check that this is the file you meant"},
        {"CR LF, a lone CR and LF each end one line", "a\r\nb\rc\nddddd\n", {100, 4},
         ":4: a line longer than 4 bytes, the longest the test reads; check that this is the file you meant"},
        {"a line at the bound is read; the next is not", "aaaa\r\nbbbbb", {100, 4},
         ":2: a line longer than 4 bytes, the longest the test reads; check that this is the file you meant"},
        {"bounds stated in kB and MB", std::string(3 << 10, 'a'), {std::size_t{2} << 20, std::size_t{2} << 10},
         ":1: a line longer than 2 kB, the longest the test reads; check that this is the file you meant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("in.txt", c.bytes);
        InputRefused::Why why = InputRefused::Unreadable;
        EXPECT_EQ(refusalOf(path, c.bounds, &why), path + c.message);
        EXPECT_EQ(why, InputRefused::BeyondBound);
        PipeFeed pipe(c.bytes, 3);
        EXPECT_EQ(refusalOf(pipe.path(), c.bounds), pipe.path() + c.message);
    }
    // A device without end is refused at its bound.
    EXPECT_EQ(refusalOf("/dev/zero", {std::size_t{1} << 20, std::size_t{1} << 10}),
              "/dev/zero:1: a line longer than 1 kB, the longest the test reads; check that this is the file you meant");
    EXPECT_EQ(refusalOf("/dev/zero", {std::size_t{1} << 20, std::size_t{2} << 20}),
              "/dev/zero: more than 1 MB, the most the test reads; check that this is the file you meant, or split it");
}

TEST(BoundedInput, WhatCannotBeReadIsRefusedAndNamed) {
    ScratchDir dir;
    InputRefused::Why why = InputRefused::BeyondBound;
    EXPECT_EQ(refusalOf(dir.path(), {10, 10}, &why), dir.path() + ": is a folder; name a data file");
    EXPECT_EQ(why, InputRefused::Unreadable);
    EXPECT_EQ(refusalOf(dir.file("none.txt"), {10, 10}, &why),
              dir.file("none.txt") + ": cannot be opened; check the name and that you may read it");
    EXPECT_EQ(why, InputRefused::Unreadable);
    EXPECT_EQ(refusalOf(dir.file("bad\x1b[2Jname"), {10, 10}),
              dir.file("bad\\x1b[2Jname") + ": cannot be opened; check the name and that you may read it");
}

// The line reader of the data files takes lines of any length a file holds, up to a bound far
// beyond them, and refuses a longer one before its buffer grows past it.
TEST(TextReaderBound, ALineWithoutEndIsRefusedAtTheStatedBound) {
    TextReader in(ByteSource::open("/dev/zero"));
    try {
        in.nextLine();
        ADD_FAILURE() << "a line of /dev/zero was read";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, err::OutOfMemory);
        EXPECT_EQ(e.description,
                  "A line of 64 MB or more, longer than any line Kervano reads: check that this is the file you meant");
    }
}

}  // namespace
}  // namespace kervano
