/*
 * Checks the conversions between numbers and text in both directions, mostly by tables of inputs
 * and exact results. Several of them depend on a shared decimal separator, which a
 * ScopedDecimalSeparator sets for its scope and then puts back, so tests that expect one separator
 * hold a guard for it. Failures are checked by error number through errorOf. The last two tests
 * hold the one-pass conversion to the general one, bit for bit, on chosen and random texts.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>

#include "platform/number_text.h"
#include "tests/platform/error_test_util.h"

namespace kervano {
namespace {

using test_support::errorOf;

// A point is accepted under either separator, a comma only when it is the separator: "12,5" is
// numeric in the second check alone. Blanks may surround a number but not split it, and an
// exponent mark, E or D, needs digits after it.
TEST(IsNumeric, Table) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    struct Case { const char* text; bool point; bool comma; };  // with "." and with "," as separator
    const Case cases[] = {
        {"12.5", true, true},   {" 12.5 ", true, true}, {"-3", true, true},     {"+3", true, true},
        {"1e5", true, true},    {"1.5E-3", true, true}, {"2D3", true, true},    {".5", true, true},
        {"5.", true, true},     {"", false, false},     {" ", false, false},    {"-", false, false},
        {"12 5", false, false}, {"1.5;2", false, false}, {"12,5", false, true}, {"abc", false, false},
        {"1e", false, false},   {"0x10", false, false}, {"+-3", false, false},  {"1.2.3", false, false},
        {".", false, false},    {"e5", false, false},   {"1e+", false, false},  {"1,5,", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(isNumeric(c.text), c.point);
        // Lives for one row only. If the comma outlasted the row, the next row's first check would
        // no longer test the point.
        ScopedDecimalSeparator comma(',');
        EXPECT_EQ(isNumeric(c.text), c.comma);
    }
    EXPECT_EQ(decimalSeparator(), '.');
}

// Reading skips blanks, even inside the number, and stops at the first character that cannot
// continue it: " 1 2.5" gives 12.5, "12,5" gives 12 and "1e" gives 1. Text without a leading
// number gives 0 and raises nothing.
TEST(DecimalValue, ValSemantics) {
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {" 1 2.5", 12.5}, {"12.5abc", 12.5}, {"", 0},        {"abc", 0},     {"-3.25", -3.25},
        {"+4", 4},        {"12,5", 12},      {"2D3", 2000},  {"1.5E-3", 0.0015}, {"\t7\n", 7},
        {".5", 0.5},      {"1e", 1},         {"1e-400", 0},  {"- 2", -2},    {"3.0000", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(decimalValue(c.text), c.value);
    }
    // The user's separator does not matter.
    ScopedDecimalSeparator comma(',');
    EXPECT_EQ(decimalValue("12.5"), 12.5);
    EXPECT_EQ(decimalValue("12,5"), 12);
    // Too large a magnitude raises an error with either sign, while one too small, such as 1e-400
    // in the table, quietly becomes 0.
    EXPECT_EQ(errorOf([] { decimalValue("1e400"); }), err::Overflow);
    EXPECT_EQ(errorOf([] { decimalValue("-1e400"); }), err::Overflow);
}

// Unlike decimalValue, this conversion follows the separator and refuses text it cannot read
// whole: with a point as separator "12,5" is a type mismatch, not 12.
TEST(LocaleValue, RegionalFormat) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    EXPECT_EQ(localeValue(" 12.5 "), 12.5);
    EXPECT_EQ(errorOf([] { localeValue("12,5"); }), err::TypeMismatch);
    EXPECT_EQ(errorOf([] { localeValue("abc"); }), err::TypeMismatch);
    ScopedDecimalSeparator comma(',');
    EXPECT_EQ(localeValue("12,5"), 12.5);
    EXPECT_EQ(localeValue("-0,25"), -0.25);
}

// Halves go to the even neighbour, and the range is judged after rounding. So -32768.5 becomes
// -32768 and fits, while 32767.5 becomes 32768 and overflows.
TEST(Cint16, BankersRounding) {
    struct Case { double x; int value; };
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2},
                          {32767.4, 32767}, {-32768.5, -32768}, {-7.6, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(cint16(c.x), c.value);
    }
    EXPECT_EQ(errorOf([] { cint16(32767.5); }), err::Overflow);
    EXPECT_EQ(errorOf([] { cint16(-32768.6); }), err::Overflow);
    // NaN fits no integer and is reported as an overflow, not as a type mismatch.
    EXPECT_EQ(errorOf([] { cint16(std::numeric_limits<double>::quiet_NaN()); }), err::Overflow);
    // Text is converted first and then rounded by the same rule. Unreadable or empty text is a
    // type mismatch; a readable number out of range is an overflow.
    EXPECT_EQ(cint16(std::string_view(" 12.5 ")), 12);
    EXPECT_EQ(cint16(std::string_view("13.5")), 14);
    EXPECT_EQ(cint16(std::string_view("-02")), -2);
    EXPECT_EQ(errorOf([] { cint16(std::string_view("abc")); }), err::TypeMismatch);
    EXPECT_EQ(errorOf([] { cint16(std::string_view("")); }), err::TypeMismatch);
    EXPECT_EQ(errorOf([] { cint16(std::string_view("40000")); }), err::Overflow);
    // -0.0 and 0.0 compare equal, so this leaves the sign of the zero open.
    EXPECT_EQ(roundHalfEven(-0.5), 0.0);
    EXPECT_EQ(roundHalfEven(4.5), 4.0);
    EXPECT_EQ(roundHalfEven(5.5), 6.0);
}

TEST(DecimalText, PlainDecimal) {
    EXPECT_EQ(decimalText(0), "0");
    EXPECT_EQ(decimalText(-32768), "-32768");
    EXPECT_EQ(decimalText(1002), "1002");
}

// Exact ties move away from zero here, unlike in cint16. Rounding can carry into a new digit:
// 99999.99996 becomes 100000.0000, and in the scientific format 9.9951 rounds to 10.00 and is
// written 1.00E+01. That exponent has a sign and at least two digits, three for 1e-100.
TEST(FormatNumber, Table) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    struct Case { double x; const char* pattern; const char* text; };
    const Case cases[] = {
        {0.123456, "##0.0000", "0.1235"},
        {0.5, "##0.0000", "0.5000"},
        {-12.3, "##0.0000", "-12.3000"},
        {0.03125, "##0.0000", "0.0313"},   // exact tie: away from zero
        {-0.03125, "##0.0000", "-0.0313"},
        {1.00005, "##0.0000", "1.0001"},   // just above the tie in binary
        {3.00045, "##0.0000", "3.0004"},   // just below the tie in binary
        {0.00035, "##0.0000", "0.0003"},
        {1234.5, "##0.0000", "1234.5000"},
        {0, "##0.0000", "0.0000"},
        {-0.0, "##0.0000", "0.0000"},
        {4.0824829046386, "##0.0000", "4.0825"},
        {99999.99996, "##0.0000", "100000.0000"},
        {1e20, "##0.0000", "100000000000000000000.0000"},
        {1.0 / 3.0, "##0.0000000000", "0.3333333333"},
        {2, "##0.0000000000", "2.0000000000"},
        {-0.00000000005, "##0.0000000000", "-0.0000000001"},
        {1, "0.0", "1.0"},
        {0.25, "0.0", "0.3"},
        {-0.25, "0.0", "-0.3"},
        {12.34, "0.0", "12.3"},
        {0.04, "0.0", "0.0"},
        {3.1111, "Scientific", "3.11E+00"},
        {0.0714, "Scientific", "7.14E-02"},
        {-4, "Scientific", "-4.00E+00"},
        {0, "Scientific", "0.00E+00"},
        {1e-100, "Scientific", "1.00E-100"},
        {123456, "Scientific", "1.23E+05"},
        {1.125, "Scientific", "1.13E+00"},  // exact tie: away from zero
        {-1.125, "Scientific", "-1.13E+00"},
        {9.995, "Scientific", "9.99E+00"},  // 9.99499... in binary
        {9.9951, "Scientific", "1.00E+01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.pattern);
        EXPECT_EQ(formatNumber(c.x, c.pattern), c.text);
    }
}

TEST(FormatNumber, UsersDecimalSeparator) {
    ScopedDecimalSeparator comma(',');
    EXPECT_EQ(formatNumber(3, "##0.0000"), "3,0000");
    EXPECT_EQ(formatNumber(-1234.56789, "##0.0000"), "-1234,5679");
    EXPECT_EQ(formatNumber(0.5, "0.0"), "0,5");
    EXPECT_EQ(formatNumber(3.1111, "Scientific"), "3,11E+00");
    {
        // The inner guard must hand back the comma that was in force before it, not a default; the
        // check after the block depends on that.
        ScopedDecimalSeparator point('.');
        EXPECT_EQ(formatNumber(3, "##0.0000"), "3.0000");
    }
    EXPECT_EQ(decimalSeparator(), ',');
}

// Each part is padded to two digits, so the text is six characters long and 9, 5, 0 gives 090500.
TEST(FormatHhmmss, TwoDigitsEach) {
    EXPECT_EQ(formatHhmmss(14, 32, 5), "143205");
    EXPECT_EQ(formatHhmmss(0, 0, 0), "000000");
    EXPECT_EQ(formatHhmmss(23, 59, 59), "235959");
    EXPECT_EQ(formatHhmmss(9, 5, 0), "090500");
}

}  // namespace
}  // namespace kervano

namespace kervano {
namespace {

// The one-pass conversion takes a text only when it is numeric and gives decimalValue's double
// to the bit (so -0 stays -0); every other text is left to decimalValue.
TEST(PlainDecimalValue, AgreesWithTheGeneralConversionOrDeclines) {
    // The row 9007199254740992 is 2^53, up to which each integer has an exact double. One more,
    // 9007199254740993, has none and stands among the declined.
    const char* const taken[] = {"0",   "-0",       "5.",       ".5",  "-.5",              "007",
                                 "0.1", "123.4567", "-24.3910", "1.5", "9007199254740992", "900719925474099.2",
                                 ".0000000000000000001"};
    for (const char* text : taken) {
        SCOPED_TRACE(text);
        const std::optional<double> value = plainDecimalValue(text);
        // Asserted, not merely expected, because the value is dereferenced below.
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(isNumeric(text));
        const double general = decimalValue(text);
        // Comparing bytes tells -0 from 0, which == would not.
        EXPECT_EQ(std::memcmp(&*value, &general, sizeof general), 0);
    }
    // Declining does not mean that a text is not numeric: "1e5", "+1" and " 1" are numbers too. A
    // caller that gets no value still has to ask the general conversion.
    const char* const declined[] = {"",   "-",    ".",    "+1",   " 1",   "1 ",    "1e5",     "1,5",   "1.2.3",
                                    "--1", "1-2", "0x10", "1.5;", "\t1", "12345678901234567890", "9007199254740993",
                                    "0.0000000000000000000001", "1D3", "1234567.89012345678"};
    for (const char* text : declined) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(plainDecimalValue(text).has_value());
    }
}

TEST(PlainDecimalValue, RandomDecimalsToTheBit) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-3, 12), decimals(0, 12);
    char text[64];
    int taken = 0;
    for (int i = 0; i < 200000; ++i) {
        // Magnitudes stay below 2^36, so at most 11 integer digits and 12 decimals are written,
        // well within the buffer. Small negatives printed with few decimals also yield texts such
        // as "-0".
        std::snprintf(text, sizeof text, "%.*f", decimals(gen), std::ldexp(unit(gen), 3 * scale(gen)));
        const std::optional<double> value = plainDecimalValue(text);
        if (!value) continue;  // too many digits for the exact path
        ++taken;
        const double general = decimalValue(text);
        if (std::memcmp(&*value, &general, sizeof general) != 0) {
            ADD_FAILURE() << text << ": " << *value << " vs " << general;
            return;
        }
    }
    // Declined texts are skipped above, so without this count a conversion that declined
    // everything would pass. More than three quarters of the texts must be taken.
    EXPECT_GT(taken, 150000);
}

}  // namespace
}  // namespace kervano
