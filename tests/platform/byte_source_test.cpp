// Reading an input once through one stream: a pipe, a FIFO and standard input give the same
// lines as a file, and looking ahead consumes nothing.
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/byte_source.h"
#include "platform/runtime_error.h"
#include "platform/text_file.h"
#include "tests/platform/error_test_util.h"
#include "tests/support/pipe_feed.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::errorOf;
using test_support::FifoFeed;
using test_support::PipeFeed;
using test_support::ScratchDir;

// Lines of every length up to beyond the 64 KiB buffer, with CR LF, lone CR and lone LF ends.
struct Sample {
    std::string bytes;
    // The lines as the reader has to return them, without their ends.
    std::vector<std::string> lines;
};
Sample sample(std::size_t count = 40) {
    Sample s;
    const char* ends[] = {"\r\n", "\r", "\r\n"};
    for (std::size_t n = 0; n < count; ++n) {
        std::string line(n * n * 53, static_cast<char>('a' + n % 26));
        if (n % 5 == 4) line += "\nkept";  // a lone LF stays in the line
        s.lines.push_back(line);
        s.bytes += line + ends[n % 3];
    }
    return s;
}

std::vector<std::string> linesOf(TextReader& reader) {
    std::vector<std::string> lines;
    while (!reader.atEnd()) lines.push_back(reader.readLine());
    return lines;
}

TEST(ByteSource, APipeAndAFifoGiveTheLinesOfTheFile) {
    const Sample s = sample();
    ASSERT_GT(s.bytes.size(), std::size_t{1} << 16);
    ScratchDir dir;
    TextReader file(dir.write("f.txt", s.bytes));
    EXPECT_EQ(linesOf(file), s.lines);
    // 4093 does not divide the buffer size, so those pieces end at shifting places in it.
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4093}, std::size_t{1}}) {
        SCOPED_TRACE(piece);
        // Nine lines come to about 11 thousand bytes, against over a million for the full sample.
        const Sample fed = piece == 1 ? sample(9) : s;  // a byte at a time splits every CR LF
        PipeFeed pipe(fed.bytes, piece);
        TextReader reader(ByteSource::open(pipe.path()));
        EXPECT_EQ(linesOf(reader), fed.lines);
    }
    // Opening a FIFO for reading normally waits for a writer, so the feed is set up first.
    FifoFeed fifo(dir.file("fifo"), s.bytes);
    TextReader reader(ByteSource::open(dir.file("fifo")));
    EXPECT_EQ(linesOf(reader), s.lines);
}

TEST(ByteSource, PeekLooksAheadWithoutConsuming) {
    const Sample s = sample();
    // At 777 bytes a piece, a peek at 100000 bytes has to wait for 129 of them.
    PipeFeed pipe(s.bytes, 777);
    TextReader reader(ByteSource::open(pipe.path()));
    EXPECT_EQ(reader.peek(100000), std::string_view(s.bytes).substr(0, 100000)) << "waits for the bytes asked for";
    EXPECT_EQ(reader.readLine(), s.lines[0]);
    EXPECT_EQ(reader.peek(3), std::string_view(s.bytes).substr(2, 3));
    EXPECT_EQ(linesOf(reader), std::vector<std::string>(s.lines.begin() + 1, s.lines.end()));
    EXPECT_EQ(reader.peek(10), "") << "nothing left";

    ScratchDir dir;
    TextReader small(dir.write("s.txt", "ab\r\ncd"));
    EXPECT_EQ(small.peek(1 << 16), "ab\r\ncd") << "fewer at the end";
    EXPECT_EQ(linesOf(small), (std::vector<std::string>{"ab", "cd"}));
}

TEST(ByteSource, StandardInputIsReadAndLeftOpen) {
    PipeFeed pipe("one\r\ntwo\r\n");
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(pipe.readFd(), STDIN_FILENO), STDIN_FILENO);
    {
        // The reader is destroyed at the end of this block, before the check below, so that check
        // sees what its destruction does to descriptor 0.
        TextReader reader(ByteSource::standardInput());
        EXPECT_EQ(linesOf(reader), (std::vector<std::string>{"one", "two"}));
    }
    EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input is still open";
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}

// What a program wrote, read back only from a regular file, and only as far as it reached when
// opened: a device, a FIFO (even one nobody writes to) or a folder gives nothing at once.
TEST(ByteSource, AWrittenFileIsReadAsItStandsAndNothingElse) {
    ScratchDir dir;
    const std::string report = dir.write("r.txt", "line one\r\nline two\r\n");
    {
        auto written = ByteSource::openWritten(report);
        ASSERT_TRUE(written.has_value());
        // Grown after it was opened: what came later is not read.
        const int more = ::open(report.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(more, 0);
        ASSERT_EQ(::write(more, "later\r\n", 7), 7);
        ::close(more);
        char buffer[64];
        std::string got;
        for (std::size_t n; (n = written->read(buffer, sizeof buffer)) > 0;) got.append(buffer, n);
        EXPECT_EQ(got, "line one\r\nline two\r\n");
    }
    EXPECT_EQ(paneText(report), std::optional<std::string>("\r\nline one\r\nline two\r\nlater\r\n"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& path : {dir.file("fifo"), std::string("/dev/zero"), std::string("/dev/full"), dir.path(),
                                    dir.file("missing"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(ByteSource::openWritten(path).has_value());
        EXPECT_FALSE(paneText(path).has_value());
    }
}

TEST(ByteSource, OpenFailures) {
    ScratchDir dir;
    EXPECT_EQ(errorOf([&] { ByteSource::open(dir.file("missing.txt")); }), err::FileNotFound);
    EXPECT_EQ(errorOf([&] { ByteSource::open(dir.folder()); }), err::PathFileAccess);
    // A plain file stands where a folder is needed.
    EXPECT_EQ(errorOf([&] { ByteSource::open(dir.write("f", "x") + "/below"); }), err::PathNotFound);
    EXPECT_EQ(errorOf([&] { ByteSource::open(""); }), err::BadFileName);
    EXPECT_EQ(errorOf([&] { ByteSource::open(std::string(5000, 'n')); }), err::BadFileName);
}

}  // namespace
}  // namespace kervano
