/*
 * Recomputes the Procrustes fit, the relative warps and the uniform component by plain matrix
 * products, as a reference to compare results with. The fit comes first; both analyses then
 * subtract its consensus, write the residuals as one row per configuration, project those rows and
 * decompose them. Configurations are changed in place through pointers into the nested vectors, so
 * those vectors must not be resized while the pointers are in use. The two analyses order the
 * coordinates in a row differently, and the Kronecker product in each has to match its own order.
 */
#pragma once
// The analyses written out literally with the matrix library's routines, step by step: the
// centring matrix, traces of k x k products, RotateToFit, dblMeanConfiguration, the Kronecker
// matrices and the SVD of the full residual matrix. The fast forms must agree with these.
#include <cmath>
#include <vector>

#include "morphometry/matrix/matrix_library.h"
#include "morphometry/shape/shape.h"

namespace kervano::literal {

// Pointers in dataset order: population, then family, then individual. Index j therefore means the
// same configuration in the fit, in the residual rows and in the scores.
inline std::vector<Matrix*> all(std::vector<T_MorfoPop>& configs) {
    std::vector<Matrix*> out;
    for (T_MorfoPop& p : configs)
        for (T_MorfoFam& f : p.MFam)
            for (T_MorfoIndiv& i : f.MIndiv) out.push_back(&i.Matrixpoints);
    return out;
}

inline Matrix glsf(const T_MetaPopulation& d, std::vector<T_MorfoPop>& configs, int& iterations, bool scale) {
    configs.clear();
    for (const T_Population& p : d.Population) {
        T_MorfoPop mp;
        for (const T_Family& f : p.Family) {
            T_MorfoFam mf;
            for (const T_Individual2& i : f.Individual) {
                T_MorfoIndiv mi;
                mi.Matrixpoints.redim(static_cast<int>(i.Points.size()), 2);
                for (std::size_t l = 0; l < i.Points.size(); ++l) {
                    mi.Matrixpoints(static_cast<int>(l), 0) = i.Points[l].x;
                    mi.Matrixpoints(static_cast<int>(l), 1) = i.Points[l].y;
                }
                mf.MIndiv.push_back(mi);
            }
            mp.MFam.push_back(mf);
        }
        configs.push_back(mp);
    }
    std::vector<Matrix*> X = all(configs);
    // The first configuration sets k for the whole sample, so there must be at least one, and the
    // others need the same number of landmarks.
    const int k = X[0]->rows();
    Matrix P, I;
    blnCreateConstM(P, static_cast<i16>(k), 1.0 / k);
    blncreateDI(I, static_cast<i16>(k), 1.0);
    // Multiplying by I - P takes the column means away. For k = 4 it has 0.75 on the diagonal and
    // -0.25 elsewhere.
    const Matrix C = dblSubtractM(I, P);
    const int n = static_cast<int>(X.size());
    for (Matrix* x : X) {
        *x = dblProductM(C, *x);
        // The trace is the sum of squared distances from the centroid, its root the centroid size.
        // Centring again with C changes nothing, as X is centred already.
        const double cs2 = std::sqrt(dblTraza(dblProductM(dblProductM(dblProductM(C, *x), dblTransposeM(*x)), C)));
        divmescalar(*x, cs2);
    }
    Matrix c = *X[0];
    // The first configuration is the target and stays as it is; the others turn onto it to give a
    // first mean.
    for (int j = 1; j < n; ++j) RotateToFit(*X[j], c);
    c = dblMeanConfiguration(configs);
    // With unit-size configurations this is the sum of squared distances from the mean. Two shapes
    // 15 degrees apart have |c|^2 = 0.983, so ss = 2 * 0.017 = 0.034.
    double ss = (1 - dblTraza(dblProductM(c, dblTransposeM(c)))) * n;
    std::vector<double> s(n, 1.0);
    iterations = 0;
    for (;;) {
        const double old = ss;
        for (int j = 0; j < n; ++j) {
            RotateToFit(*X[j], c);
            // s[j] is the product of the betas so far. It is 1 on the first pass, which therefore
            // only rotates here.
            prodMescalar(*X[j], s[j]);
        }
        c = dblMeanConfiguration(configs);
        double change = 0;
        for (int j = 0; j < n; ++j) {
            const double num = dblTraza(dblProductM(*X[j], dblTransposeM(c)));
            const double den =
                dblTraza(dblProductM(*X[j], dblTransposeM(*X[j]))) * dblTraza(dblProductM(c, dblTransposeM(c)));
            // The beta of each configuration is measured against the mean just taken, not one that
            // shifts during the loop. For those two shapes num and den are both 0.983, so beta is
            // 1.
            const double beta = std::sqrt(num / den);
            prodMescalar(*X[j], beta);
            s[j] *= beta;
            change = std::fmax(change, std::fabs(beta - 1));
        }
        c = dblMeanConfiguration(configs);
        ss = (1 - dblTraza(dblProductM(c, dblTransposeM(c)))) * n;
        ++iterations;
        // Both must hold: a steady sum of squares, and no configuration still being rescaled.
        if (std::fabs(old - ss) < 1e-7 && change < 1e-10) break;
    }
    // Done after the loop, so it cannot affect the iterations. A mean of differing unit shapes is
    // smaller than 1 and needs its own division.
    if (scale) {
        divmescalar(c, dblCentroidSizeM(c));
        for (Matrix* x : X) divmescalar(*x, dblCentroidSizeM(*x));
    }
    return c;
}

// SVD of A with the singular values sorted by EigSrt on P and H following in the same order.
inline void sortedSvd(Matrix A, std::vector<double>& w, Matrix& P, Matrix& H) {
    const int m = A.rows(), p = A.cols();
    w.assign(p, 0.0);
    H.redim(p, p);
    // SvdCmp leaves the left singular vectors in A. A is a copy, so the caller's matrix is
    // untouched.
    SvdCmp(A, static_cast<i16>(m), static_cast<i16>(p), w, H);
    // P and H stacked, so that EigSrt moves the columns of both together.
    Matrix both(m + p, p);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < p; ++j) both(i, j) = A(i, j);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) both(m + i, j) = H(i, j);
    EigSrt(w, both);
    P.redim(m, p);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < p; ++j) P(i, j) = both(i, j);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) H(i, j) = both(m + i, j);
}

struct RelativeWarps {
    Matrix consensus, scores, loadings;
    std::vector<double> w;
    Matrix V;  // residuals, all x then all y
};

inline RelativeWarps relativeWarps(const T_MetaPopulation& d, bool scale, double alpha, bool affine) {
    RelativeWarps out;
    std::vector<T_MorfoPop> configs;
    int iterations = 0;
    out.consensus = glsf(d, configs, iterations, scale);
    const Matrix& c = out.consensus;
    const int k = c.rows();
    std::vector<double> lambda;
    Matrix E;
    PrincipalWarps(c, lambda, E);
    // The last three columns of E hold the affine part. Without it k = 7 keeps 4 warps, and the
    // scores have 2K = 8 columns.
    const int K = affine ? k : k - 3;
    Matrix EK(k, K);
    std::vector<double> f(K, 1.0);
    for (int i = 0; i < k; ++i)
        for (int m = 0; m < K; ++m) EK(i, m) = E(i, m);
    if (alpha != 0)
        for (int m = 0; m < K; ++m) f[m] = std::pow(lambda[m], -alpha / 2);
    std::vector<Matrix*> X = all(configs);
    const int n = static_cast<int>(X.size());
    out.V.redim(n, 2 * k);
    for (int j = 0; j < n; ++j) {
        *X[j] = dblSubtractM(*X[j], c);
        for (int i = 0; i < k; ++i) {
            out.V(j, i) = (*X[j])(i, 0);
            out.V(j, k + i) = (*X[j])(i, 1);
        }
    }
    Matrix I2;
    blncreateDI(I2, 2, 1.0);
    // I2 on the left repeats the weighted warps for the x half and the y half of a row, as V is
    // laid out.
    const Matrix S = dblKronecker(I2, dblProductM(EK, dblDiagM(f)));
    Matrix P, H;
    sortedSvd(dblProductM(out.V, S), out.w, P, H);
    out.scores = dblProductM(P, dblDiagM(out.w));
    // V S = P diag(w) H^T, so V times these loadings gives the scores.
    out.loadings = dblProductM(S, H);
    return out;
}

struct Uniform {
    Matrix scores;  // all 2k columns
    std::vector<double> proportions;
};

inline Uniform uniform(const T_MetaPopulation& d, bool scale) {
    Uniform out;
    std::vector<T_MorfoPop> configs;
    int iterations = 0;
    const Matrix c = glsf(d, configs, iterations, scale);
    const int k = c.rows();
    std::vector<double> lambda;
    Matrix E;
    PrincipalWarps(c, lambda, E);
    Matrix EN(k, k - 3);
    for (int i = 0; i < k; ++i)
        for (int m = 0; m < k - 3; ++m) EN(i, m) = E(i, m);
    Matrix gram = dblProductM(dblTransposeM(EN), EN);
    const Matrix inv = dblInverseM(gram);
    Matrix Ik;
    blncreateDI(Ik, static_cast<i16>(k), 1.0);
    // Projects out the non-affine warps. The inverse of the gram matrix makes this hold even if
    // the columns of EN are not orthonormal.
    const Matrix A = dblSubtractM(Ik, dblProductM(EN, dblProductM(inv, dblTransposeM(EN))));
    std::vector<Matrix*> X = all(configs);
    const int n = static_cast<int>(X.size());
    Matrix V(n, 2 * k);
    for (int j = 0; j < n; ++j) {
        *X[j] = dblSubtractM(*X[j], c);
        for (int i = 0; i < k; ++i) {
            V(j, 2 * i) = (*X[j])(i, 0);
            V(j, 2 * i + 1) = (*X[j])(i, 1);
        }
    }
    Matrix I2;
    blncreateDI(I2, 2, 1.0);
    // Here x and y alternate along a row, so I2 stands on the right and A acts on each coordinate
    // separately.
    V = dblProductM(V, dblKronecker(A, I2));
    // Size and rotation directions out.
    std::vector<double> u(2 * k), t(2 * k);
    double norm = 0;
    for (int i = 0; i < k; ++i) norm += c(i, 0) * c(i, 0) + c(i, 1) * c(i, 1);
    norm = std::sqrt(norm);
    for (int i = 0; i < k; ++i) {
        u[2 * i] = c(i, 0) / norm;
        u[2 * i + 1] = c(i, 1) / norm;
        // The consensus turned by 90 degrees, (x, y) to (-y, x): the direction of a small
        // rotation. It is perpendicular to u, so both parts can be subtracted in one step.
        t[2 * i] = -c(i, 1) / norm;
        t[2 * i + 1] = c(i, 0) / norm;
    }
    for (int j = 0; j < n; ++j) {
        double du = 0, dt = 0;
        for (int i = 0; i < 2 * k; ++i) {
            du += V(j, i) * u[i];
            dt += V(j, i) * t[i];
        }
        for (int i = 0; i < 2 * k; ++i) V(j, i) -= du * u[i] + dt * t[i];
    }
    Matrix P, H;
    std::vector<double> w;
    sortedSvd(V, w, P, H);
    out.scores = dblProductM(P, dblDiagM(w));
    double total = 0;
    // Squares w in place, so the scores must be formed before this. Singular values 3 and 1 become
    // 9 and 1, then shares of 0.9 and 0.1.
    for (double& x : w) total += (x = x * x);
    for (double& x : w) x /= total;
    out.proportions = w;
    return out;
}

}  // namespace kervano::literal
