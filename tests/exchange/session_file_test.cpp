// The desktop's session file: what it writes reads back the same, and what it refuses it names by
// file and line, within its stated bounds.
#include <gtest/gtest.h>

#include "exchange/session_file.h"

namespace kervano::exchange {
namespace {

Session sample() {
    Session s;
    s.files.push_back({"/data/sample-points.txt", false, {}});
    ImportOptions rules;
    rules.format = Format::Tps;
    rules.population = "Lake(\\w)";
    rules.curves = false;
    s.files.push_back({"/data/lakes.tps", true, rules});
    s.settings = {{"alpha", "1"}};
    // An empty line, a line shaped like a section marker and one that ends in a tab each have to
    // survive as they are.
    s.reports.push_back({"/out/r.txt", {"", "[KERVANO - RWA ANALYSIS]", "a\tb\t"}});
    return s;
}

TEST(SessionFile, WritesAPlainVersionedFileThatReadsBack) {
    const std::string text = sessionText(sample());
    // The import.* lines belong to the import= line before them, and text rules left unset are
    // written empty. lines=3 has the reader take the next three lines by count, so an empty or
    // bracketed line is report text, and end follows the last of them.
    EXPECT_EQ(text,
              "[KERVANO-SESSION]\nversion=1\nopen=/data/sample-points.txt\nimport=/data/lakes.tps\nimport.format=tps\n"
              "import.population=Lake(\\w)\nimport.family=\nimport.individual=\nimport.curves=no\nimport.scale=no\n"
              "setting=alpha=1\nreport=/out/r.txt\nlines=3\n\n[KERVANO - RWA ANALYSIS]\na\tb\t\nend\n");
    const Session back = readSession(text, "s.kervano-session");
    ASSERT_EQ(back.files.size(), 2u);
    EXPECT_FALSE(back.files[0].imported);
    EXPECT_TRUE(back.files[1].imported);
    EXPECT_EQ(back.files[1].rules.format, Format::Tps);
    EXPECT_EQ(back.files[1].rules.population, "Lake(\\w)");
    EXPECT_FALSE(back.files[1].rules.curves);
    EXPECT_EQ(back.settings, sample().settings);
    ASSERT_EQ(back.reports.size(), 1u);
    EXPECT_EQ(back.reports[0].lines, sample().reports[0].lines);
    // Writing the read session again also covers what is not compared above, such as the empty
    // family rule and the report's path.
    EXPECT_EQ(sessionText(back), text);
    // CR LF line ends read the same.
    std::string crlf;
    // The comparison goes through a second write, where a CR left on a report line would show.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(sessionText(readSession(crlf, "s")), text);
    EXPECT_TRUE(isSessionText(text));
    EXPECT_FALSE(isSessionText("[KERVANO-POINTS]\r\n"));
}

TEST(SessionFile, RefusalsNameTheFileAndTheLine) {
    struct Case {
        std::string text, message;
    };
    const std::string head = "[KERVANO-SESSION]\nversion=1\n";
    const std::vector<Case> cases{
        {"[KERVANO-POINTS]\n", "s:1: not a session file: [KERVANO-SESSION] expected"},
        {"[KERVANO-SESSION]\nversion=2\n", "s:2: a session of version 1 expected (written by another Kervano?)"},
        {head + "run=/bin/sh\n", "s:3: unknown entry 'run'"},
        {head + "open=\n", "s:3: a file's path expected"},
        {head + "import.population=x\n", "s:3: an import rule before any import= line"},
        {head + "import=a.tps\nimport.format=exe\n", "s:4: unknown format 'exe'"},
        {head + "import=a.tps\nimport.curves=maybe\n", "s:4: yes or no expected, not 'maybe'"},
        {head + "setting=alpha\n", "s:3: setting=NAME=VALUE expected"},
        {head + "report=r.txt\nlines=x\n", "s:4: lines=N expected after the report"},
        {head + "report=r.txt\nlines=3\none\n", "s:5: the report ends before its 3 lines"},
        {head + "report=r.txt\nlines=1\none\nmore\n", "s:6: end expected after the report's lines"},
        {head + "report=r.txt\nlines=99999999\n", "s:4: a report of more than 2000000 lines"},
        {head + "just words\n", "s:3: KEY=VALUE expected, not 'just words'"},
        {head + "open=" + std::string(kMostLineBytes, 'x') + "\n", "s:3: a line of more than 1048576 bytes"},
        {head + "open=\x1b[2J\nx\n", "s:4: KEY=VALUE expected, not 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            readSession(c.text, "s");
            ADD_FAILURE() << "read";
        } catch (const ExchangeError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    std::string many = head;
    for (std::size_t i = 0; i <= kMostEntries; ++i) many += "open=f" + std::to_string(i) + "\n";
    try {
        readSession(many, "s");
        ADD_FAILURE() << "read";
    } catch (const ExchangeError& e) {
        EXPECT_EQ(std::string(e.what()), "s:" + std::to_string(kMostEntries + 3) + ": more than 10000 entries");
    }
}

TEST(SessionFile, WhatAFileCannotHoldIsNotWritten) {
    Session s;
    // Written out, the line end in the path would start a second open= entry, and reading back
    // would give two files for one.
    s.files.push_back({"a\nopen=/etc/passwd", false, {}});
    EXPECT_THROW(sessionText(s), ExchangeError);
    Session r;
    // One line counted but two written: the second would be read as the end of the report.
    r.reports.push_back({"r.txt", {"line\nend"}});
    EXPECT_THROW(sessionText(r), ExchangeError);
}

}  // namespace
}  // namespace kervano::exchange
