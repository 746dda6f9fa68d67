/*
 * Pins down byte for byte how TextReader splits a file into lines and what TextWriter leaves on
 * disk in each open mode, and which error each failure raises, deletion included. Every case works
 * on real files, mostly in a scratch folder of its own. Line splitting is checked through
 * readAllLines, end of file and open failures through the reader itself. Written files are read
 * back as raw bytes, so a fault in the reader cannot hide one in the writer.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/runtime_error.h"
#include "platform/text_file.h"
#include "tests/platform/error_test_util.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::errorOf;
using test_support::readBytes;
using test_support::ScratchDir;
using test_support::writeBytes;

std::vector<std::string> linesOf(const std::string& bytes) {
    ScratchDir dir;
    writeBytes(dir.file("f.txt"), bytes);
    return readAllLines(dir.file("f.txt"));
}

// A CR ends a line and takes a directly following LF with it; an LF on its own is data. So
// "a\n\rb" gives "a\n" and "b", while "a\r\rb" has an empty line in the middle. A line end at the
// end of the file starts no further line, but text after the last one counts as a line.
TEST(TextReader, LineEnds) {
    using Lines = std::vector<std::string>;
    // Bytes are a std::string so that a case can hold a zero byte; such a case must give its
    // length, or the literal would be cut at the zero.
    struct Case { const char* name; std::string bytes; Lines lines; };
    const std::vector<Case> cases = {
        {"CR LF", "a\r\nbc\r\n", {"a", "bc"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"lone LF stays in the line", "a\nb\r\nc\n", {"a\nb", "c\n"}},
        {"empty line between two CR LFs", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"CR CR", "a\r\rb", {"a", "", "b"}},
        {"LF CR", "a\n\rb", {"a\n", "b"}},
        {"final line without line end", "a\r\nlast", {"a", "last"}},
        {"only a line end", "\r\n", {""}},
        {"empty file", "", {}},
        {"bytes kept", std::string("\xE1\xF1\0z\t \r\n", 7), {std::string("\xE1\xF1\0z\t ", 6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.bytes), c.lines);
    }
}

TEST(TextReader, LinesAcrossTheBufferBoundary) {
    // Has to match the reader's buffer size, or the cases below no longer fall on the boundary.
    constexpr std::size_t kBuffer = 1 << 16;
    const std::string before(kBuffer - 1, 'a');  // its CR is the buffer's last byte, the LF the next one's first
    EXPECT_EQ(linesOf(before + "\r\nnext\r\n"), (std::vector<std::string>{before, "next"}));
    // The CR is the last byte of both buffer and file: looking for its LF finds the end, which
    // must not add an empty line.
    EXPECT_EQ(linesOf(before + "\r"), (std::vector<std::string>{before}));
    EXPECT_EQ(linesOf(before + "\r\n"), (std::vector<std::string>{before}));
    // Here the text fills the buffer exactly, and the CR and LF both come from the next one.
    EXPECT_EQ(linesOf(std::string(kBuffer, 'b') + "\r\nc"), (std::vector<std::string>{std::string(kBuffer, 'b'), "c"}));
    // 3 * 65536 + 17 = 196625 bytes, so the line has to be pieced together from several buffers.
    const std::string longLine(3 * kBuffer + 17, 'x');
    EXPECT_EQ(linesOf("s\r\n" + longLine + "\rt"), (std::vector<std::string>{"s", longLine, "t"}));
}

TEST(TextReader, EndAndFailures) {
    ScratchDir dir;
    writeBytes(dir.file("one.txt"), "only\r\n");
    TextReader reader(dir.file("one.txt"));
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.readLine(), "only");
    // True as soon as the last line end is consumed, so a loop on atEnd never reads a line too
    // many.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(errorOf([&] { reader.readLine(); }), err::InputPastEnd);

    EXPECT_EQ(errorOf([&] { TextReader r(dir.file("missing.txt")); }), err::FileNotFound);
    EXPECT_EQ(errorOf([&] { TextReader r(dir.folder()); }), err::PathFileAccess);
    // For reading, a missing folder counts as a missing file; the writer reports PathNotFound for
    // the same path.
    EXPECT_EQ(errorOf([&] { TextReader r(dir.file("missing/f.txt")); }), err::FileNotFound);
    EXPECT_EQ(errorOf([&] { TextReader r(""); }), err::BadFileName);
}

TEST(TextWriter, OutputAppendAndCreateNew) {
    ScratchDir dir;
    const std::string path = dir.file("out.txt");
    writeBytes(path, "old contents");
    {
        TextWriter w(path, OpenMode::Output);
        w.writeLine("one");
        w.writeLine("");
        w.writeLine(std::string("t\0o", 3));
        w.close();
        w.close();  // a second close does nothing
    }
    // 5 + 2 + 5 = 12 bytes: the old contents are gone, and the zero byte is written like any
    // other. The append below adds 6 more.
    EXPECT_EQ(readBytes(path), std::string("one\r\n\r\nt\0o\r\n", 12));
    {
        TextWriter w(path, OpenMode::Append);
        w.writeLine("more");
    }  // closed by the destructor
    EXPECT_EQ(readBytes(path), std::string("one\r\n\r\nt\0o\r\nmore\r\n", 18));

    const std::string fresh = dir.file("fresh.tmp");
    {
        TextWriter w(fresh, OpenMode::CreateNew);
        w.writeLine("mine");
        w.close();
        EXPECT_EQ(errorOf([&] { w.writeLine("after close"); }), err::BadFileName);
    }
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // The mask takes in the set-id and sticky bits as well, so exactly owner read and write may be
    // set.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readBytes(fresh), "mine\r\n");
    // Taken names, a dangling link included, are never opened.
    EXPECT_EQ(errorOf([&] { TextWriter w(fresh, OpenMode::CreateNew); }), err::FileExists);
    EXPECT_EQ(readBytes(fresh), "mine\r\n");
    // The link's target does not exist, so creating through the link would make a file "target";
    // the list of names below shows that none appeared.
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(errorOf([&] { TextWriter w(dir.file("link"), OpenMode::CreateNew); }), err::FileExists);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"fresh.tmp", "link", "out.txt"}));
}

TEST(TextWriter, OpenFailures) {
    ScratchDir dir;
    // The three modes must agree on these errors, although CreateNew alone refuses an existing
    // file.
    for (OpenMode mode : {OpenMode::Output, OpenMode::Append, OpenMode::CreateNew}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(errorOf([&] { TextWriter w(dir.folder(), mode); }), err::PathFileAccess);
        EXPECT_EQ(errorOf([&] { TextWriter w(dir.file("missing/f.txt"), mode); }), err::PathNotFound);
        EXPECT_EQ(errorOf([&] { TextWriter w("", mode); }), err::BadFileName);
    }
}

// /dev/full can be opened but fails each write for lack of space. A short line may sit in a buffer
// until close, so the error may come from either call; the test only requires that it is not lost.
TEST(TextWriter, FullDiskSurfacesOnClose) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(errorOf([] {
                  TextWriter w("/dev/full", OpenMode::Append);
                  w.writeLine("x");
                  w.close();
              }),
              err::PathFileAccess);
}

TEST(DeleteFile, RemovesAFileOnly) {
    ScratchDir dir;
    writeBytes(dir.file("a.txt"), "a");
    deleteFile(dir.file("a.txt"));
    EXPECT_TRUE(dir.names().empty());
    // Deleting a file that is already gone is an error, not a silent success.
    EXPECT_EQ(errorOf([&] { deleteFile(dir.file("a.txt")); }), err::FileNotFound);
    EXPECT_EQ(errorOf([&] { deleteFile(dir.folder()); }), err::PathFileAccess);
    EXPECT_EQ(errorOf([&] { deleteFile(""); }), err::BadFileName);
}

}  // namespace
}  // namespace kervano
