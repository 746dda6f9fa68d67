#pragma once
// Shared pieces of the matrix tests: literal matrices, seeded random inputs, bit-exact
// comparison, matrix identities and a fixture that records the message boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "global/matrix.h"
#include "morphometry/matrix/matrix_library.h"
#include "platform/recording_ui.h"
#include "platform/services.h"

#include "tests/support/scratch_dir.h"

namespace kervano::testing {

inline Matrix mat(std::initializer_list<std::initializer_list<double>> rows) {
    const int r = static_cast<int>(rows.size());
    const int c = static_cast<int>(rows.begin()->size());
    Matrix M(r, c);
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double x : row) M(i, j++) = x;
        ++i;
    }
    return M;
}

inline Matrix randomMatrix(int rows, int cols, unsigned seed, double lo = -1.0, double hi = 1.0) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    Matrix M(rows, cols);
    for (double& x : M.data()) x = dist(gen);
    return M;
}

inline Matrix randomSymmetric(int n, unsigned seed) {
    Matrix M = randomMatrix(n, n, seed);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) M(i, j) = M(j, i);
    return M;
}

// The same doubles bit for bit (so -0 and +0 differ).
inline bool sameBits(const Matrix& a, const Matrix& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           (a.data().empty() || std::memcmp(a.data().data(), b.data().data(), a.data().size() * sizeof(double)) == 0);
}
inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Plain triple-loop product, for identities only (not the order under test).
inline Matrix mul(const Matrix& A, const Matrix& B) {
    Matrix C(A.rows(), B.cols());
    for (int i = 0; i < A.rows(); ++i)
        for (int j = 0; j < B.cols(); ++j) {
            long double s = 0;
            for (int k = 0; k < A.cols(); ++k) s += static_cast<long double>(A(i, k)) * B(k, j);
            C(i, j) = static_cast<double>(s);
        }
    return C;
}

inline Matrix transposed(const Matrix& A) {
    Matrix T(A.cols(), A.rows());
    for (int i = 0; i < A.rows(); ++i)
        for (int j = 0; j < A.cols(); ++j) T(j, i) = A(i, j);
    return T;
}

inline Matrix identity(int n) {
    Matrix I(n, n);
    for (int i = 0; i < n; ++i) I(i, i) = 1.0;
    return I;
}

inline double maxAbsDiff(const Matrix& a, const Matrix& b) {
    EXPECT_EQ(a.rows(), b.rows());
    EXPECT_EQ(a.cols(), b.cols());
    double m = 0;
    for (int i = 0; i < a.rows() && i < b.rows(); ++i)
        for (int j = 0; j < a.cols() && j < b.cols(); ++j) m = std::max(m, std::fabs(a(i, j) - b(i, j)));
    return m;
}

inline RecordedBox box(const std::string& text, int boxStyle) { return {text, boxStyle, kMorphometryTitle}; }

// Every test sees a fresh recording UI.
class MatrixTest : public ::testing::Test {
protected:
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices guard{&ui, &system};
};

// Runs f and returns the number of the run-time error it raised (0 when none).
template <class F>
int errorOf(F&& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number;
    }
    return 0;
}

using test_support::readBytes;
using test_support::ScratchDir;

}  // namespace kervano::testing
