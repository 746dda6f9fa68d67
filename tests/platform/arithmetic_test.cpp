/*
 * Pins where 16-bit integer arithmetic and checked floating-point operations stop giving a value,
 * and which error number they raise instead. The failing calls go through errorOf, which turns a
 * thrown RuntimeError into its number and gives 0 when nothing is thrown, so a missing error shows
 * up as a mismatch. The last test catches the error itself, to compare its number, description and
 * what() together.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <new>

#include "platform/fp.h"
#include "platform/int16.h"
#include "tests/platform/error_test_util.h"

namespace kervano {
namespace {

using test_support::errorOf;

TEST(Int16, CheckedArithmetic) {
    EXPECT_EQ(checked16(32767), 32767);
    EXPECT_EQ(checked16(-32768), -32768);
    EXPECT_EQ(errorOf([] { checked16(32768); }), err::Overflow);
    EXPECT_EQ(errorOf([] { checked16(-32769); }), err::Overflow);
    EXPECT_EQ(add16(32766, 1), 32767);
    EXPECT_EQ(errorOf([] { add16(32767, 1); }), err::Overflow);
    EXPECT_EQ(sub16(-32767, 1), -32768);
    EXPECT_EQ(errorOf([] { sub16(-32768, 1); }), err::Overflow);
    // 181 is the largest whole number whose square fits in 16 bits: 181 * 181 = 32761, while 182 *
    // 182 = 33124.
    EXPECT_EQ(mul16(-181, 181), -32761);
    EXPECT_EQ(errorOf([] { mul16(200, 200); }), err::Overflow);
}

// An empty array has the bound -1. 32768 elements would have the bound 32767, which fits, but the
// count does not and is refused.
TEST(Int16, ArrayBoundsAndCounts) {
    EXPECT_EQ(upperBound16(0), -1);
    EXPECT_EQ(upperBound16(1), 0);
    EXPECT_EQ(upperBound16(32767), 32766);
    EXPECT_EQ(errorOf([] { upperBound16(32768); }), err::Overflow);
    EXPECT_EQ(count16(0), 0);
    EXPECT_EQ(count16(32767), 32767);
    EXPECT_EQ(errorOf([] { count16(32768); }), err::Overflow);
}

TEST(FloatingPoint, Faults) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; double (*f)(); int error; };
    // Division by a zero is a division by zero only under a nonzero numerator; 0/0 is an overflow.
    // Arguments outside a function's domain give an invalid call, results too large an overflow.
    const Case cases[] = {
        {"1/0", [] { return fdiv(1, 0); }, err::DivisionByZero},
        {"-1/0", [] { return fdiv(-1, 0); }, err::DivisionByZero},
        {"0/0", [] { return fdiv(0, 0); }, err::Overflow},
        {"1e308/1e-10", [] { return fdiv(1e308, 1e-10); }, err::Overflow},
        {"1e200*1e200", [] { return fmul(1e200, 1e200); }, err::Overflow},
        {"1e308+1e308", [] { return fadd(1e308, 1e308); }, err::Overflow},
        {"-1e308-1e308", [] { return fsub(-1e308, 1e308); }, err::Overflow},
        {"sqrt(-1)", [] { return fsqrt(-1); }, err::InvalidCall},
        {"log(0)", [] { return flog(0); }, err::InvalidCall},
        {"log(-2)", [] { return flog(-2); }, err::InvalidCall},
        {"0^-1", [] { return fpow(0, -1); }, err::DivisionByZero},
        {"(-8)^(1/3)", [] { return fpow(-8, 1.0 / 3.0); }, err::InvalidCall},
        {"10^400", [] { return fpow(10, 400); }, err::Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.f), c.error);
    }
    // nan and inf are captured, and a capturing lambda cannot become one of the table's function
    // pointers.
    EXPECT_EQ(errorOf([&] { finite(nan); }), err::Overflow);
    EXPECT_EQ(errorOf([&] { finite(inf); }), err::Overflow);
}

TEST(FloatingPoint, OrdinaryValues) {
    EXPECT_EQ(fdiv(1, 4), 0.25);
    EXPECT_EQ(fdiv(0, 5), 0.0);
    EXPECT_EQ(fsqrt(0), 0.0);
    EXPECT_EQ(fsqrt(2.25), 1.5);
    EXPECT_EQ(flog(1), 0.0);
    EXPECT_NEAR(flog(std::exp(2.0)), 2.0, 1e-15);
    // A negative base is accepted with a whole exponent, unlike (-8)^(1/3) above.
    EXPECT_EQ(fpow(-2, 3), -8.0);
    EXPECT_EQ(fpow(0, 0), 1.0);
    EXPECT_EQ(fpow(9, 0.5), 3.0);
}

TEST(RuntimeErrors, NumbersAndDescriptions) {
    struct Case { int number; const char* description; };
    const Case cases[] = {
        {5, "Invalid procedure call or argument"}, {6, "Overflow"}, {7, "Out of memory"},
        {9, "Subscript out of range"}, {11, "Division by zero"}, {13, "Type mismatch"},
        {52, "Bad file name or number"}, {53, "File not found"}, {58, "File already exists"},
        {62, "Input past end of file"}, {70, "Permission denied"}, {75, "Path/File access error"},
        {76, "Path not found"}, {1234, "Application-defined or object-defined error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        try {
            raise(c.number);
            // Without this, a raise that returns would leave the try block with nothing checked
            // and the case passing.
            ADD_FAILURE() << "raise returned";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, c.number);
            EXPECT_EQ(e.description, c.description);
            EXPECT_STREQ(e.what(), c.description);
        }
    }
    EXPECT_EQ(RuntimeError(9, "own text").description, "own text");
    // The return type is written out since a lambda that only throws would otherwise return void.
    EXPECT_EQ(errorOf([] { guardMemory([]() -> int { throw std::bad_alloc(); }); }), err::OutOfMemory);
    EXPECT_EQ(guardMemory([] { return 7; }), 7);
}

}  // namespace
}  // namespace kervano
