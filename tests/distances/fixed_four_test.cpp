/*
 * Compares the fast four-decimal formatter with texts fixed by hand and then with formatNumber
 * over a large set of generated numbers. The generated set leans towards values at or next to a
 * rounding tie, where two ways of rounding would differ first.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "morphometry/distances/fixed_four.h"
#include "platform/number_text.h"

namespace kervano {
namespace {

std::string fast(double x) {
    // The leading character shows that the function appends: if it replaced the text, substr would
    // cut off the first character of the number.
    std::string out = "<";
    distances_detail::appendFixedFour(out, x);
    return out.substr(1);
}

TEST(FixedFour, HandValues) {
    struct Case { double x; const char* text; };
    // 0.03125 is exactly 1/32, a true tie, and goes away from zero to 0.0313. Negative zero loses
    // its sign, while -0.00001 keeps it as -0.0000.
    const std::vector<Case> cases = {
        {0, "0.0000"},          {-0.0, "0.0000"},        {3, "3.0000"},          {4.08248290463863, "4.0825"},
        {0.03125, "0.0313"},    {-0.03125, "-0.0313"},   {2.00005, "2.0000"},    {1234.5, "1234.5000"},
        {-12.3, "-12.3000"},    {0.99995, "1.0000"}, {1.00005, "1.0001"},     {-0.00001, "-0.0000"},  {123456789.12345, "123456789.1234"},
        {9.99999999, "10.0000"}, {1e12, "1000000000000.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(fast(c.x), c.text);
    }
}

TEST(FixedFour, SameTextAsTheGeneralFormatter) {
    // The fixed seed gives the same numbers on each run, so a mismatch can be reproduced.
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 40);
    std::uniform_int_distribution<long long> ticks(-2000000000LL, 2000000000LL);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) values.push_back(std::ldexp(unit(gen), exponent(gen)));
    for (int i = 0; i < 100000; ++i) {
        // Exact and near ties of the fourth decimal: odd multiples of 1/32, and their neighbours.
        const double tie = static_cast<double>(2 * ticks(gen) + 1) / 32.0;
        // 1/32 = 0.03125 ends in a 5 at the fifth decimal, as do its odd multiples. For a positive
        // tie the neighbours lie just below and just above it.
        values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300),
                                     (static_cast<double>(ticks(gen)) + 0.5) / 10000.0});
    }
    for (char sep : {'.', ','}) {
        ScopedDecimalSeparator guard(sep);
        for (double x : values)
            if (fast(x) != formatNumber(x, "##0.0000")) {
                ADD_FAILURE() << std::hexfloat << x << ": " << fast(x) << " vs " << formatNumber(x, "##0.0000");
                // Stops at the first mismatch, since a systematic one would otherwise be reported
                // for hundreds of thousands of values.
                return;
            }
    }
}

}  // namespace
}  // namespace kervano
