/*
 * Checks a wildcard matcher against a table of text, pattern and expected answer, then against a
 * text of ten million characters. A match has to cover the whole text and respects case; * may
 * stand for nothing, ? takes one character, # one digit, and brackets a set or, after !, its
 * complement.
 */
#include <gtest/gtest.h>
#include <string>

#include "platform/like.h"

namespace kervano {
namespace {

TEST(Like, Table) {
    struct Case { const char* text; const char* pattern; bool match; };
    // A [ with no closing bracket stands for itself, as in a[.
    const Case cases[] = {
        // The individual-line pattern: something, a digit, ".", something, a digit, ".", something, a digit.
        {"1.2.3", "*#.*#.*#", true},
        {"1.2.3 ", "*#.*#.*#", false},
        {"1.2.x", "*#.*#.*#", false},
        {"a1.2.3", "*#.*#.*#", true},
        {"1..3", "*#.*#.*#", false},
        {"  12.034.5", "*#.*#.*#", true},
        {"1.2.3.4", "*#.*#.*#", true},
        {"1.2", "*#.*#.*#", false},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"", "?", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "*b", false},
        {"aXbXc", "a*b*c", true},
        {"A", "a", false},
        {"bx", "[a-c]x", true},
        {"dx", "[a-c]x", false},
        {"bx", "[!a-c]x", false},
        {"dx", "[!a-c]x", true},
        {"*", "[*]", true},
        {"a", "[*]", false},
        {"a[", "a[", true},
        {"7", "#", true},
        {"x", "#", false},
        {"12", "#", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" like \"" << c.pattern << '"');
        EXPECT_EQ(like(c.text, c.pattern), c.match);
    }
}

TEST(Like, LongTextReturns) {
    // Ten megabytes of near misses: every "*" has many places to try.
    std::string text;
    text.reserve(10'000'010);
    while (text.size() < 10'000'000) text += "1.2.";
    // The last # finds no digit in x, so a matcher that goes back to every earlier * would
    // multiply the places tried; with 3 instead the text matches.
    EXPECT_FALSE(like(text + "x", "*#.*#.*#"));
    EXPECT_TRUE(like(text + "3", "*#.*#.*#"));
}

}  // namespace
}  // namespace kervano
