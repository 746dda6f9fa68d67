// miReplace, GetFileName, SeparatePathAndFileName and IsSeparator, as free functions and as
// members of the data object.
#include <gtest/gtest.h>

#include "tests/global/test_support.h"

namespace kervano::testing {
namespace {

// Runs the text helpers over tables of inputs and expected results. In the table tests each free
// function and the KERVANO_DATA member of the same name get equal input and must agree, so a
// change to one that misses the other shows up here. Helpers that write into their arguments start
// from fresh strings in each table case, or one result would leak into the next check.
TEST(TextUtils, MiReplaceDeletesCountedMatchesFromAPosition) {
    struct Case {
        std::string line;
        std::string ch;
        i16 pos;
        i16 count;
        std::string result;
    };
    // Positions count from 1: in a,b,c the commas stand at 2 and 4, so a search from 3 with count
    // 1 gives a,bc. A position of 0 or below works like 1; one past the end removes nothing, as
    // does a count of 0 or -1. The text to delete must be a single character, matched by case.
    const std::vector<Case> cases{
        {"\ta\t", "\t", 1, 1, "a\t"},
        {"\ta\t", "\t", 2, 1, "\ta"},
        {"a,b,c", ",", 1, 5, "abc"},
        {"a,b,c", ",", 1, 1, "ab,c"},
        {"a,b,c", ",", 3, 1, "a,bc"},
        {"a,b,c", ",", 0, 2, "abc"},
        {"a,b,c", ",", -5, 1, "ab,c"},
        {"a,b,c", ",", 6, 1, "a,b,c"},
        {"a,b,c", ",", 1, 0, "a,b,c"},
        {"a,b,c", ",", 1, -1, "a,b,c"},
        {"a,b,c", ",b", 1, 5, "a,b,c"},
        {"a,b,c", "", 1, 5, "a,b,c"},
        {"aAa", "A", 1, 5, "aa"},
        {"", ",", 1, 1, ""},
    };
    KERVANO_DATA data;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " / " + c.ch + " / " + std::to_string(c.pos) + " / " + std::to_string(c.count));
        std::string line = c.line;
        miReplace(line, c.ch, c.pos, c.count);
        EXPECT_EQ(line, c.result);
        std::string viaMember = c.line;
        data.miReplace(viaMember, c.ch, c.pos, c.count);
        EXPECT_EQ(viaMember, c.result);
    }
}

TEST(TextUtils, GetFileNameTakesTheTextAfterTheLastBackslashOrColon) {
    // A forward slash does not cut, so data/pop1.txt comes back whole. Where both marks occur the
    // later one decides: a:b\c:d gives d.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"C:\\data\\pop1.txt", "pop1.txt"}, {"C:pop1.txt", "pop1.txt"},   {"data/pop1.txt", "data/pop1.txt"},
        {"C:\\data\\", ""},                 {"pop1.txt", "pop1.txt"},     {"", ""},
        {"a:b\\c:d", "d"},                  {"\\\\server\\share\\x", "x"}, {"/tmp/pop1.txt", "/tmp/pop1.txt"},
    };
    KERVANO_DATA data;
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetFileName(path), name);
        EXPECT_EQ(data.GetFileName(path), name);
    }
}

TEST(TextUtils, StringsLongerThan32767CharactersOverflow) {
    // One character more than 32767, the largest signed 16-bit value. The failure must leave the
    // line unedited, hence the copy.
    std::string longLine(32768, ',');
    const std::string before = longLine;
    EXPECT_THROW(miReplace(longLine, ",", 1, 1), RuntimeError);
    EXPECT_EQ(longLine, before);
    try {
        GetFileName(std::string(32768, 'a'));
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.description, "Overflow");
    }
    std::string atLimit(32767, ',');
    miReplace(atLimit, ",", 1, 32767);
    EXPECT_EQ(atLimit, "");
    EXPECT_EQ(GetFileName(std::string(32766, 'a') + ":"), "");
}

TEST(TextUtils, SeparatePathAndFileName) {
    RecordingUi ui;
    FixedSystem sys{"/tmp/", "/home/user/work"};
    ScopedServices guard(&ui, &sys);
    struct Case {
        std::string full;
        std::string path;
        std::string name;
    };
    // The last slash or backslash splits the text and belongs to neither part. Without one, the
    // path is the current folder of FixedSystem; a colon does not split, so C:pop1.txt is all
    // name. When nothing follows the separator, neither out value is written and both keep
    // "unchanged".
    const std::vector<Case> cases{
        {"C:\\data\\pop1.txt", "C:\\data", "pop1.txt"},
        {"C:/data/pop1.txt", "C:/data", "pop1.txt"},
        {"pop1.txt", "/home/user/work", "pop1.txt"},
        {"C:\\data\\", "unchanged", "unchanged"},
        {"/", "unchanged", "unchanged"},
        {"/pop1.txt", "", "pop1.txt"},
        {"a\\b/c", "a\\b", "c"},
        {"C:pop1.txt", "/home/user/work", "C:pop1.txt"},
    };
    KERVANO_DATA data;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        std::string path = "unchanged", name = "unchanged";
        SeparatePathAndFileName(c.full, &path, &name);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(name, c.name);
        std::string memberPath = "unchanged", memberName = "unchanged";
        data.SeparatePathAndFileName(c.full, &memberPath, &memberName);
        EXPECT_EQ(memberPath, c.path);
        EXPECT_EQ(memberName, c.name);
    }
    // Either out value may be left out.
    std::string name;
    SeparatePathAndFileName("C:\\data\\pop1.txt", nullptr, &name);
    EXPECT_EQ(name, "pop1.txt");
    std::string path;
    data.SeparatePathAndFileName("C:\\data\\pop1.txt", &path);
    EXPECT_EQ(path, "C:\\data");
    data.SeparatePathAndFileName("C:\\data\\pop1.txt");

    // Empty input fails with error 5, unlike a bare "/", which returns quietly with the out values
    // untouched.
    try {
        SeparatePathAndFileName("", &path, &name);
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, 5);
        EXPECT_EQ(e.description, "Invalid procedure call or argument");
    }
}

TEST(TextUtils, IsSeparator) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"\\", true}, {"/", true}, {":", false}, {"\\\\", false}, {"", false}, {"a", false}, {"//", false},
    };
    KERVANO_DATA data;
    for (const auto& [c, expected] : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(IsSeparator(c), expected);
        EXPECT_EQ(data.IsSeparator(c), expected);
    }
}

}  // namespace
}  // namespace kervano::testing
