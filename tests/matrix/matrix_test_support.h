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

namespace kervano::testing {

// An orthogonal n x n matrix: the product of n Householder reflections with seeded random vectors.
inline Matrix randomOrthogonal(int n, unsigned seed) {
    Matrix Q = identity(n);
    const Matrix vs = randomMatrix(n, n, seed);
    for (int r = 0; r < n; ++r) {
        double norm2 = 0;
        for (int i = 0; i < n; ++i) norm2 += vs(r, i) * vs(r, i);
        // Q := Q (I - 2 v v^T / v^T v)
        for (int i = 0; i < n; ++i) {
            double dot = 0;
            for (int j = 0; j < n; ++j) dot += Q(i, j) * vs(r, j);
            for (int j = 0; j < n; ++j) Q(i, j) -= 2 * dot * vs(r, j) / norm2;
        }
    }
    return Q;
}

// The matrices the decompositions are held to the literal algorithms on: random, graded over
// many orders of magnitude, rank-deficient (a product of thin factors, repeated and zero
// columns), with tied singular values, and of unusual shapes.
struct HardMatrix {
    std::string name;
    Matrix A;
};

inline std::vector<HardMatrix> hardMatrices() {
    std::vector<HardMatrix> out;
    out.push_back({"random 300 x 40", randomMatrix(300, 40, 11)});
    out.push_back({"random 61 x 61", randomMatrix(61, 61, 12)});
    out.push_back({"random 17 x 45", randomMatrix(17, 45, 13)});
    Matrix graded = randomMatrix(120, 24, 14);
    for (int i = 0; i < graded.rows(); ++i)
        for (int j = 0; j < graded.cols(); ++j) graded(i, j) *= std::pow(10.0, -12.0 * j / graded.cols() + 3.0 * i / graded.rows());
    out.push_back({"graded columns and rows", graded});
    out.push_back({"rank 3 of 20", mul(randomMatrix(90, 3, 15), randomMatrix(3, 20, 16))});
    Matrix repeated = randomMatrix(50, 12, 17);
    for (int i = 0; i < repeated.rows(); ++i) {
        repeated(i, 5) = repeated(i, 2);
        repeated(i, 9) = -2 * repeated(i, 2);
        repeated(i, 11) = 0.0;
    }
    out.push_back({"repeated and zero columns", repeated});
    Matrix zeroRows = randomMatrix(30, 10, 18);
    for (int j = 0; j < zeroRows.cols(); ++j) zeroRows(4, j) = zeroRows(20, j) = 0.0;
    out.push_back({"zero rows", zeroRows});
    // U diag(s) V^T with singular values 3, 3, 3, 2, 2, 1, 1e-8, 0.
    const std::vector<double> tiedValues{3, 3, 3, 2, 2, 1, 1e-8, 0};
    const Matrix U = randomOrthogonal(40, 19), V = randomOrthogonal(8, 20);
    Matrix US(40, 8);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 8; ++j) US(i, j) = U(i, j) * tiedValues[static_cast<std::size_t>(j)];
    out.push_back({"tied singular values", mul(US, transposed(V))});
    out.push_back({"exactly tied", mat({{1, 1, 0, 0}, {1, -1, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, -1}, {0, 0, 0, 0}})});
    out.push_back({"one column", randomMatrix(25, 1, 21)});
    out.push_back({"one row", randomMatrix(1, 9, 22)});
    return out;
}

}  // namespace kervano::testing
