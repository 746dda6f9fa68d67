// The fixed-point formats against a reference written here: printf rounds the exact binary value
// (ties to even), and an exact tie, x * 2^(d+1) an odd integer, is moved away from zero first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "platform/number_text.h"

namespace kervano {
namespace {

// Builds the expected text of a fixed format with the given decimals, using the separator in force
// at the call. A negative value that rounds to zero keeps its minus sign, as -0.00001 gives
// -0.0000 at 4 decimals; only a true negative zero loses it.
std::string reference(double x, int decimals) {
    // The comparison also holds for -0.0, so the assignment turns it into +0 and printf writes no
    // minus sign.
    if (x == 0.0) x = 0.0;
    const double scaled = std::ldexp(x, decimals + 1);
    // Doubles from 2^53 on are even integers, so the limit loses no tie. With 4 decimals 0.03125
    // is scaled by 32 to 1, which is odd: x moves one double up and printf writes 0.0313, where
    // ties to even would give 0.0312.
    if (std::fabs(scaled) < 9007199254740992.0 && std::floor(scaled) == scaled && std::fmod(std::fabs(scaled), 2.0) == 1.0)
        x = std::nextafter(x, x < 0 ? -INFINITY : INFINITY);
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = decimalSeparator();
    return s;
}

TEST(FixedFormats, HandValues) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    struct Case {
        double x;
        const char* pattern;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "##0.0000", "0.0000"},          {-0.0, "##0.0000", "0.0000"},
        {4.08248290463863, "##0.0000", "4.0825"}, {0.03125, "##0.0000", "0.0313"},
        {-0.03125, "##0.0000", "-0.0313"},  {2.00005, "##0.0000", "2.0000"},  // 2.00005 is below the tie
        {0.99995, "##0.0000", "1.0000"},    {-0.00001, "##0.0000", "-0.0000"},
        {123456789.12345, "##0.0000", "123456789.1234"}, {1e12, "##0.0000", "1000000000000.0000"},
        {0.1, "##0.0000000000", "0.1000000000"}, {-1.0 / 3, "##0.0000000000", "-0.3333333333"},
        {1.5, "0.0", "1.5"},                {0.25, "0.0", "0.3"},  {-0.25, "0.0", "-0.3"},
        {37.5, "0", "38"},                  {0.5, "0", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(formatNumber(c.x, c.pattern), c.text);
        // Appending must give the same text and keep what the string already holds.
        std::string appended = "a";
        appendNumber(appended, c.x, c.pattern);
        EXPECT_EQ(appended, std::string("a") + c.text);
    }
}

TEST(FixedFormats, AgreeWithTheReferenceOnRandomValuesAndTies) {
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 40);
    std::uniform_int_distribution<long long> ticks(-2000000000LL, 2000000000LL);
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) values.push_back(std::ldexp(unit(gen), exponent(gen)));
    for (int d : {1, 4, 10}) {
        for (int i = 0; i < 20000; ++i) {
            // Exact and near ties of the last decimal: odd multiples of 2^-(d+1), and neighbours.
            const double tie = std::ldexp(static_cast<double>(2 * (ticks(gen) % 100000) + 1), -(d + 1));
            // For d = 1 the numerator 1 gives the exact tie 0.25. The last value is usually a tie
            // in decimal only: 3.5 / 10^4 is stored as a double just beside 0.00035, so its binary
            // value decides the rounding.
            values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300),
                                         (static_cast<double>(ticks(gen)) + 0.5) / std::pow(10.0, d)});
        }
    }
    const std::vector<std::pair<const char*, int>> patterns{{"0.0", 1}, {"##0.0000", 4}, {"##0.0000000000", 10}};
    for (char sep : {'.', ','}) {
        // reference() reads the separator too, so this guard governs both sides of the comparison.
        ScopedDecimalSeparator guard(sep);
        for (const auto& [pattern, decimals] : patterns)
            for (double x : values)
                if (formatNumber(x, pattern) != reference(x, decimals)) {
                    ADD_FAILURE() << pattern << " " << std::hexfloat << x << ": " << formatNumber(x, pattern)
                                  << " vs " << reference(x, decimals);
                    // Stops at the first mismatch, as a broken format could otherwise report
                    // millions of lines.
                    return;
                }
    }
}

// A format taken apart once writes what the reference writes, the integer part padded with
// zeros to the pattern's integer digits, appended to what out holds.
TEST(FixedFormats, NumberFormatPadsAndAppends) {
    struct Pattern {
        const char* text;
        // Counts the zeros before the point and not the # signs, which ask for no digit: 1 for
        // "##0.0000", 2 for "00.000".
        int integerDigits;
        int decimals;
    };
    const std::vector<Pattern> patterns{{"0", 1, 0}, {"000", 3, 0}, {"00.000", 2, 3}, {"#0.0", 1, 1},
                                        {"##0.0000", 1, 4}, {"0000.0000000000", 4, 10}};
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 45);
    std::vector<double> values{0.0, -0.0, 5.0, -5.0, 0.5, -0.5, 99.995, 1234.0, 1e-300, -1e-300, 1e15, 4e11, -4e11};
    for (int i = 0; i < 50000; ++i) values.push_back(std::ldexp(unit(gen), exponent(gen)));
    for (const Pattern& p : patterns) {
        const NumberFormat format(p.text);
        for (double x : values) {
            std::string expected = reference(x, p.decimals);
            const std::size_t sign = expected[0] == '-' ? 1 : 0;
            const std::size_t point = expected.find(decimalSeparator());
            // Digits before the separator, without the sign. With no decimals there is no
            // separator, and the whole text counts.
            const std::size_t digits = (point == std::string::npos ? expected.size() : point) - sign;
            // The zeros go after the sign: -5 under "000" starts as "-5" with one digit, and two
            // zeros inserted at position 1 make "-005".
            if (digits < static_cast<std::size_t>(p.integerDigits))
                expected.insert(sign, static_cast<std::size_t>(p.integerDigits) - digits, '0');
            std::string out = "x\t";
            format.append(out, x);
            if (out != "x\t" + expected) {
                ADD_FAILURE() << p.text << " " << std::hexfloat << x << ": " << out << " vs " << expected;
                return;
            }
        }
    }
}

}  // namespace
}  // namespace kervano
