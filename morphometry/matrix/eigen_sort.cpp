// Eigen sort: tiny values become exact zeros, then a stable straight insertion puts the values
// in decreasing order and the columns of the vector matrix follow them.
//
// The insertion runs on the values and a list of column positions; the columns are then moved
// once, row by row, which is the same permutation as moving whole columns at every step.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

void EigSrt(std::vector<double>& values, Matrix& vectors) {
    const int vectorsUb = vectors.ub2();
    const int N = ubOf(values);
    if (vectorsUb != N) matrix_detail::show("There was an error in matix sort procedure", style::Critical);
    matrix_detail::walk16(N + 1LL);
    double* x = values.data();
    for (int k = 0; k <= N; ++k)
        if (!(std::fabs(x[k]) > 1e-12)) x[k] = 0.0;
    if (N < 1) return;
    // Every column move walks the rows with a 16-bit counter.
    const int rows = matrix_detail::walk16(vectors.ub1() + 1LL);

    // The insertion reaches column j only while the matrix has it: it stops where the first
    // missing column would have been read.
    const int last = std::min(N, vectorsUb);
    std::vector<int> order(static_cast<std::size_t>(last) + 1);
    std::iota(order.begin(), order.end(), 0);
    for (int j = 1; j <= last; ++j) {
        const double a = x[j];
        const int column = order[static_cast<std::size_t>(j)];
        int i = j - 1;
        while (i >= 0 && x[i] < a) {
            x[i + 1] = x[i];
            order[static_cast<std::size_t>(i) + 1] = order[static_cast<std::size_t>(i)];
            --i;
        }
        x[i + 1] = a;
        order[static_cast<std::size_t>(i) + 1] = column;
    }
    std::vector<double> moved(static_cast<std::size_t>(last) + 1);
    for (int r = 0; r < rows; ++r) {
        double* row = vectors.row(r);
        for (int c = 0; c <= last; ++c) moved[static_cast<std::size_t>(c)] = row[order[static_cast<std::size_t>(c)]];
        std::copy(moved.begin(), moved.end(), row);
    }
    if (N > last) raise(err::Subscript);
}

}  // namespace kervano
