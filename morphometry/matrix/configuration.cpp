// Routines on landmark configurations: the least-squares rotation onto a target, the mean
// configuration of a dataset, the centroid and the centroid size.
#include <cmath>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

using matrix_detail::walk16;

void RotateToFit(Matrix& X, const Matrix& Y) {
    const int p = X.ub2() + 1;
    std::vector<double> w(static_cast<std::size_t>(p));
    Matrix V(p, p);
    Matrix C = dblProductM(dblTransposeM(Y), X);  // Y^T X, q x p
    SvdCmp(C, checked16(Y.ub2() + 1LL), checked16(p), w, V);  // C now holds U
    Matrix S = dblDiagM(w);
    for (int i = 0; i <= S.ub1(); ++i) {
        const double sii = S(i, i);
        S(i, i) = sii != 0.0 ? sii / std::fabs(sii) : 0.0;
    }
    const Matrix R = dblProductM(V, dblProductM(S, dblTransposeM(C)));
    X = dblProductM(X, R);
}

namespace {

// Element i of a lower-bound-0 array; "Subscript out of range" outside it (an array without
// elements has no element 0).
template <class T>
const T& element(const std::vector<T>& list, std::size_t i) {
    if (i >= list.size()) raise(err::Subscript);
    return list[i];
}

// The element count of a list walked from 0 to its upper bound: an empty list has no upper
// bound ("Subscript out of range"), a list of 32768 or more overflows the counter.
int walkList(std::size_t size) {
    if (size == 0) raise(err::Subscript);
    return walk16(static_cast<long long>(size));
}

// Calls f(Matrixpoints) for every individual in dataset order: populations, their families,
// their individuals. Each list is walked with a 16-bit counter.
template <class F>
void forEachConfiguration(const std::vector<T_MorfoPop>& dataset, F&& f) {
    const int pops = walkList(dataset.size());
    for (int p = 0; p < pops; ++p) {
        const auto& fams = dataset[static_cast<std::size_t>(p)].MFam;
        const int nf = walkList(fams.size());
        for (int fi = 0; fi < nf; ++fi) {
            const auto& indivs = fams[static_cast<std::size_t>(fi)].MIndiv;
            const int ni = walkList(indivs.size());
            for (int ii = 0; ii < ni; ++ii) f(indivs[static_cast<std::size_t>(ii)].Matrixpoints);
        }
    }
}

}  // namespace

Matrix dblMeanConfiguration(const std::vector<T_MorfoPop>& dataset) {
    const Matrix& first =
        element(element(element(dataset, 0).MFam, 0).MIndiv, 0).Matrixpoints;
    const int k = first.ub1() + 1;
    Matrix R(k, 2);
    // The pass for landmark 0 reads every individual's first landmark and counts them.
    i16 count = 0;
    forEachConfiguration(dataset, [&](const Matrix& points) {
        points.at(0, 0);
        points.at(0, 1);
        count = add16(count, 1);
    });
    walk16(k);
    forEachConfiguration(dataset, [&](const Matrix& points) {
        if (points.rows() < k) raise(err::Subscript);
    });
    // Each sum runs over the individuals in dataset order, so the landmarks can be the inner loop.
    forEachConfiguration(dataset, [&](const Matrix& points) {
        for (int l = 0; l < k; ++l) {
            R(l, 0) = R(l, 0) + points(l, 0);
            R(l, 1) = R(l, 1) + points(l, 1);
        }
    });
    const double n = static_cast<double>(count);
    for (int l = 0; l < k; ++l) {
        R(l, 0) = fdiv(R(l, 0), n);
        R(l, 1) = fdiv(R(l, 1), n);
    }
    return R;
}

std::vector<double> dblCentroidM(const Matrix& M) {
    const int rows = walk16(M.ub1() + 1LL);
    if (M.cols() < 2) raise(err::Subscript);
    double sx = 0.0;
    double sy = 0.0;
    for (int i = 0; i < rows; ++i) {
        const double* r = M.row(i);
        sx = sx + r[0];
        sy = sy + r[1];
    }
    const double n = static_cast<double>(rows);
    return {fdiv(sx, n), fdiv(sy, n)};
}

double dblCentroidSizeM(const Matrix& M) {
    const std::vector<double> c = dblCentroidM(M);
    const int rows = M.rows();
    double s = 0.0;
    for (int i = 0; i < rows; ++i) {
        const double* r = M.row(i);
        const double dx = r[0] - c[0];
        const double dy = r[1] - c[1];
        s = (dx * dx + dy * dy) + s;
    }
    return std::sqrt(finite(s));
}

}  // namespace kervano
