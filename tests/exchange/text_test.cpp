// The text layer of the importers: lines, numbers, counts and the shortest number text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "exchange/exchange.h"
#include "exchange/text.h"

namespace kervano::exchange {
namespace {

TEST(Lines, EveryLineEndStyleAndAByteOrderMark) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // CR LF counts as one line end, but LF CR counts as two, so "a\n\r" gives "a" and an empty
    // line. A line end closes a line and opens none after it: "a\nb\n" has two lines, "\n" has one
    // empty line, and empty text has none.
    const std::vector<Case> cases{
        {"", {}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\rb\n\nc", {"a", "", "b", "", "c"}},
        {"a\n\r", {"a", ""}},
        {"\n", {""}},
        {"\xEF\xBB\xBFx\ny", {"x", "y"}},
        {"x\xEF\xBB\xBF", {"x\xEF\xBB\xBF"}},  // only at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<Line> lines = splitLines(c.bytes);
        // Fatal, because the loop below indexes the expected lines with the same k.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].text, c.lines[k]);
            // Line numbers start at 1 and count empty lines, so they agree with what a text editor
            // shows.
            EXPECT_EQ(lines[k].number, static_cast<long>(k + 1));
        }
    }
}

TEST(Numbers, DecimalTextOnly) {
    struct Case {
        std::string text;
        Number::Status status;
        double value;
    };
    const std::string hundredZeros(100, '0');
    // Range is judged by the final value, not by the digits or the exponent alone. A 1 with 400
    // zeros is too large, but the same digits with e-300 give 1e100. Values too small for a double
    // become zero and are still Ok.
    const std::vector<Case> cases{
        {"1", Number::Ok, 1.0},
        {"-2.5", Number::Ok, -2.5},
        {"+3", Number::Ok, 3.0},
        {".5", Number::Ok, 0.5},
        {"5.", Number::Ok, 5.0},
        {"1e3", Number::Ok, 1000.0},
        {"1E-2", Number::Ok, 0.01},
        {"1.7976931348623157e308", Number::Ok, std::numeric_limits<double>::max()},
        {"1.8e308", Number::TooLarge, 0.0},
        {"-1e400", Number::TooLarge, 0.0},
        {"1" + hundredZeros + hundredZeros + hundredZeros + hundredZeros, Number::TooLarge, 0.0},
        {"1" + hundredZeros + hundredZeros + hundredZeros + hundredZeros + "e-300", Number::Ok, 1e100},
        {"1e-400", Number::Ok, 0.0},
        {"0." + hundredZeros + hundredZeros + hundredZeros + hundredZeros + "1", Number::Ok, 0.0},
        {"0e999999999999", Number::Ok, 0.0},
        {"inf", Number::NotANumber, 0.0},
        {"nan", Number::NotANumber, 0.0},
        {"0x10", Number::NotANumber, 0.0},
        {"1,5", Number::NotANumber, 0.0},
        {"", Number::NotANumber, 0.0},
        {"-", Number::NotANumber, 0.0},
        {".", Number::NotANumber, 0.0},
        {"e5", Number::NotANumber, 0.0},
        {"1e", Number::NotANumber, 0.0},
        {"1e+", Number::NotANumber, 0.0},
        {" 1", Number::NotANumber, 0.0},
        {"1d3", Number::NotANumber, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const Number n = parseNumber(c.text);
        EXPECT_EQ(n.status, c.status);
        // The value is compared only for Ok; the 0.0 in the other rows is a filler.
        if (c.status == Number::Ok) {
            EXPECT_EQ(n.value, c.value);
        }
    }
    // The comparison above treats -0.0 and 0.0 as equal, so the sign kept after underflow needs
    // its own check.
    EXPECT_TRUE(std::signbit(parseNumber("-1e-400").value));
}

TEST(Numbers, CountsAreSixteenBit) {
    struct Case {
        std::string text;
        // The flags answer separate questions: ok says that the text is a whole number, tooLarge
        // that it lies outside -32768 to 32767. 32768 therefore sets both and 1.0 sets neither,
        // and a caller has to test both before using the value.
        bool ok, tooLarge;
        long value;
    };
    // A leading plus is refused here although parseNumber accepts it, and leading zeros do not
    // mean octal: 007 is 7.
    const std::vector<Case> cases{
        {"0", true, false, 0},          {"32767", true, false, 32767},  {"-32768", true, false, -32768},
        {"007", true, false, 7},        {"32768", true, true, 0},       {"-32769", true, true, 0},
        {"99999999999999999999999", true, true, 0},                     {"1.0", false, false, 0},
        {"", false, false, 0},          {"-", false, false, 0},         {"+1", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Count n = parseCount(c.text);
        EXPECT_EQ(n.ok, c.ok);
        EXPECT_EQ(n.tooLarge, c.tooLarge);
        if (c.ok && !c.tooLarge) {
            EXPECT_EQ(n.value, c.value);
        }
    }
}

TEST(Numbers, ShortestTextReadsBackToTheSameDouble) {
    EXPECT_EQ(shortestText(20.916), "20.916");
    EXPECT_EQ(shortestText(0.1), "0.1");
    EXPECT_EQ(shortestText(-3.0), "-3");
    // The minus sign of zero must survive, or the text would read back to different bits.
    EXPECT_EQ(shortestText(-0.0), "-0");
    EXPECT_EQ(shortestText(1e-7), "1e-07");
    EXPECT_EQ(shortestText(5e-324), "5e-324");
    // Every finite double of a spread of bit patterns: the text parses back to the same bits.
    std::uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 100000; ++k) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        const double x = std::bit_cast<double>(bits);
        // Patterns with all exponent bits set are infinities or NaNs, and parseNumber does not
        // accept those as text.
        if (!std::isfinite(x)) continue;
        const Number back = parseNumber(shortestText(x));
        ASSERT_EQ(back.status, Number::Ok) << shortestText(x);
        // Comparing bits is stricter than comparing values, since it also tells -0.0 from 0.0. The
        // fatal form stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back.value), bits) << shortestText(x);
    }
}

TEST(Messages, QuotedTextIsShortAndHarmless) {
    EXPECT_EQ(inQuotes("fish 1"), "'fish 1'");
    // The escape character is spelled out as \x1b so that a quoted line cannot send control
    // sequences to a terminal, while a tab is left as it is.
    EXPECT_EQ(inQuotes("a\x1b[2Jb\tc"), "'a\\x1b[2Jb\tc'");
    // Of 61 characters the first 60 are kept, and three dots inside the quotes mark the cut.
    EXPECT_EQ(inQuotes(std::string(61, 'x')), "'" + std::string(60, 'x') + "...'");
}

}  // namespace
}  // namespace kervano::exchange
