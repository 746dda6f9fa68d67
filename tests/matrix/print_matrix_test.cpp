// The matrix printer: exact bytes appended to the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "matrix_test_support.h"
#include "platform/number_text.h"

namespace kervano::testing {
namespace {

using PrintMatrixTest = MatrixTest;

// Pins the exact bytes the matrix printer appends: a title line with its number at one decimal,
// ended by CR LF, then tab-led rows at ten decimals ended by a bare LF, then an empty CR LF line.
// The decimal separator in force applies to title and cells alike, and a matrix that is refused
// leaves no file.
TEST_F(PrintMatrixTest, AppendsTitledBlocks) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    ScratchDir dir;
    const std::string file = dir.file("R.dat");
    PrintMatrix(file, "T = ", 1, mat({{1, -2.5}, {0.125, 1234.56789012345}}));
    PrintMatrix(file, "Ref ", -0.25, mat({{-0.00000000004}}));
    EXPECT_EQ(readBytes(file),
              "T = 1.0\r\n"
              "\t1.0000000000\t-2.5000000000\n"
              "\t0.1250000000\t1234.5678901235\n"
              "\r\n"
              "Ref -0.3\r\n"
              "\t-0.0000000000\n"
              "\r\n");
}

TEST_F(PrintMatrixTest, UsesTheUsersDecimalSeparator) {
    ScratchDir dir;
    const std::string file = dir.file("comma.dat");
    ScopedDecimalSeparator comma(',');
    // 2.25 is exactly halfway and must print as 2,3: halves round away from zero, not to the even
    // digit.
    PrintMatrix(file, "X", 2.25, mat({{0.5}, {-3}}));
    EXPECT_EQ(readBytes(file), "X2,3\r\n\t0,5000000000\n\t-3,0000000000\n\r\n");
}

TEST_F(PrintMatrixTest, NothingIsWrittenWhenTheMatrixCannotBePrinted) {
    ScratchDir dir;
    const std::string file = dir.file("none.dat");
    EXPECT_EQ(errorOf([&] { PrintMatrix(file, "T", 1, Matrix()); }), err::Subscript);
    // 32768 rows is one more than a signed 16-bit count can hold.
    EXPECT_EQ(errorOf([&] { PrintMatrix(file, "T", 1, Matrix(32768, 1)); }), err::Overflow);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(errorOf([&] { PrintMatrix(dir.file("missing/x.dat"), "T", 1, mat({{1}})); }), 0);
}

}  // namespace
}  // namespace kervano::testing
