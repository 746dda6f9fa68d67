#pragma once
// Datasets for the shape tests: configurations built from a base shape by chosen or seeded
// random transformations, laid out as populations, families and individuals.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "global/matrix.h"
#include "global/records.h"
#include "platform/recording_ui.h"

namespace kervano::shape_test {

// Boxes recorded, fixed folders and clock, for one test.
struct Fixture {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices guard{&ui, &system};
};

using Points = std::vector<T_Point2>;

// A dataset with the configurations spread over populations of `families` families of
// `perFamily` individuals each (the last family may be shorter); keys 0.P.F.I from 1.
inline T_MetaPopulation datasetOf(const std::vector<Points>& configs, int families = 2, int perFamily = 3) {
    T_MetaPopulation d;
    d.Key = "0";
    std::size_t next = 0;
    int p = 0;
    while (next < configs.size()) {
        ++p;
        T_Population pop;
        pop.Key = "0." + std::to_string(p);
        for (int f = 1; f <= families && next < configs.size(); ++f) {
            T_Family fam;
            fam.Key = pop.Key + "." + std::to_string(f);
            for (int i = 1; i <= perFamily && next < configs.size(); ++i) {
                T_Individual2 ind;
                ind.Key = fam.Key + "." + std::to_string(i);
                ind.Points = configs[next++];
                fam.Individual.push_back(ind);
            }
            pop.Family.push_back(fam);
        }
        d.Population.push_back(pop);
    }
    return d;
}

// x' = a x + b y + tx, y' = c x + d y + ty for every point.
inline Points affine(const Points& base, double a, double b, double c, double d, double tx = 0, double ty = 0) {
    Points out;
    for (const T_Point2& q : base) out.push_back({a * q.x + b * q.y + tx, c * q.x + d * q.y + ty});
    return out;
}

// Rotation by theta, scaling by s, translation.
inline Points similarity(const Points& base, double theta, double s, double tx, double ty) {
    const double co = std::cos(theta) * s, si = std::sin(theta) * s;
    return affine(base, co, -si, si, co, tx, ty);
}

// An irregular base shape of k landmarks (no symmetry, no coincident points).
inline Points baseShape(int k) {
    Points out;
    for (int i = 0; i < k; ++i) {
        const double t = 2 * M_PI * i / k;
        const double r = 1.0 + 0.3 * std::sin(3.0 * t + 0.4) + 0.15 * std::cos(5.0 * t) + 0.02 * i;
        out.push_back({r * std::cos(t), 0.8 * r * std::sin(t)});
    }
    return out;
}

// n configurations: the base plus independent landmark noise of size `noise`, then a random
// rotation, scaling and translation.
inline std::vector<Points> noisySample(int n, int k, double noise, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const Points base = baseShape(k);
    std::vector<Points> out;
    for (int j = 0; j < n; ++j) {
        Points q = base;
        for (T_Point2& p : q) {
            p.x += noise * u(gen);
            p.y += noise * u(gen);
        }
        out.push_back(similarity(q, 0.6 * u(gen), 1.0 + 0.4 * u(gen), 5 * u(gen), 5 * u(gen)));
    }
    return out;
}

// Landmark-wise residual matrix of the configurations array (one row per individual, dataset
// order), x of all landmarks then y (xFirst) or interleaved.
inline Matrix residualRows(const std::vector<T_MorfoPop>& configs, bool xFirst) {
    std::vector<const Matrix*> all;
    for (const T_MorfoPop& p : configs)
        for (const T_MorfoFam& f : p.MFam)
            for (const T_MorfoIndiv& i : f.MIndiv) all.push_back(&i.Matrixpoints);
    const int k = all[0]->rows();
    Matrix V(static_cast<int>(all.size()), 2 * k);
    for (int j = 0; j < V.rows(); ++j)
        for (int i = 0; i < k; ++i) {
            V(j, xFirst ? i : 2 * i) = (*all[j])(i, 0);
            V(j, xFirst ? k + i : 2 * i + 1) = (*all[j])(i, 1);
        }
    return V;
}

inline std::vector<const Matrix*> inOrder(const std::vector<T_MorfoPop>& configs) {
    std::vector<const Matrix*> all;
    for (const T_MorfoPop& p : configs)
        for (const T_MorfoFam& f : p.MFam)
            for (const T_MorfoIndiv& i : f.MIndiv) all.push_back(&i.Matrixpoints);
    return all;
}

// Score matrix of a score dataset (one row per individual).
inline Matrix scoreRows(const T_MetaPhenoPop& scores) {
    std::vector<const T_PhenoIndiv2*> all;
    for (const T_PhenoPop& p : scores.PhenoPop)
        for (const T_PhenoFam& f : p.PhenoFam)
            for (const T_PhenoIndiv2& i : f.PhenoIndiv) all.push_back(&i);
    Matrix S(static_cast<int>(all.size()), static_cast<int>(all[0]->Phenotypes.size()));
    for (int j = 0; j < S.rows(); ++j)
        for (int m = 0; m < S.cols(); ++m) S(j, m) = all[j]->Phenotypes.at(m).Value;
    return S;
}

// Plain dense helpers written for the tests alone.
inline Matrix mul(const Matrix& A, const Matrix& B) {
    Matrix C(A.rows(), B.cols());
    for (int i = 0; i < A.rows(); ++i)
        for (int l = 0; l < A.cols(); ++l)
            for (int j = 0; j < B.cols(); ++j) C(i, j) += A(i, l) * B(l, j);
    return C;
}

inline Matrix transpose(const Matrix& A) {
    Matrix T(A.cols(), A.rows());
    for (int i = 0; i < A.rows(); ++i)
        for (int j = 0; j < A.cols(); ++j) T(j, i) = A(i, j);
    return T;
}

// Gauss-Jordan inverse with partial pivoting.
inline Matrix invert(Matrix A) {
    const int n = A.rows();
    Matrix I(n, n);
    for (int i = 0; i < n; ++i) I(i, i) = 1.0;
    for (int col = 0; col < n; ++col) {
        int piv = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(A(r, col)) > std::fabs(A(piv, col))) piv = r;
        for (int j = 0; j < n; ++j) {
            std::swap(A(col, j), A(piv, j));
            std::swap(I(col, j), I(piv, j));
        }
        const double d = A(col, col);
        for (int j = 0; j < n; ++j) {
            A(col, j) /= d;
            I(col, j) /= d;
        }
        for (int r = 0; r < n; ++r)
            if (r != col) {
                const double f = A(r, col);
                for (int j = 0; j < n; ++j) {
                    A(r, j) -= f * A(col, j);
                    I(r, j) -= f * I(col, j);
                }
            }
    }
    return I;
}

// The leading eigenpairs of a symmetric positive semi-definite matrix by power iteration with
// deflation.
inline void topEigen(Matrix S, int count, std::vector<double>& values, std::vector<std::vector<double>>& vectors) {
    const int n = S.rows();
    values.clear();
    vectors.clear();
    for (int e = 0; e < count; ++e) {
        std::vector<double> v(n), w(n);
        for (int i = 0; i < n; ++i) v[i] = 1.0 + 0.1 * i + 0.01 * i * i;
        double lambda = 0;
        for (int it = 0; it < 20000; ++it) {
            for (int i = 0; i < n; ++i) {
                w[i] = 0;
                for (int j = 0; j < n; ++j) w[i] += S(i, j) * v[j];
            }
            double norm = 0;
            for (double x : w) norm += x * x;
            norm = std::sqrt(norm);
            for (int i = 0; i < n; ++i) w[i] /= norm;
            double diff = 0;
            for (int i = 0; i < n; ++i) diff += std::fabs(w[i] - v[i]);
            v = w;
            lambda = norm;
            if (diff < 1e-15 * n) break;
        }
        values.push_back(lambda);
        vectors.push_back(v);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) S(i, j) -= lambda * v[i] * v[j];
    }
}

}  // namespace kervano::shape_test
