#include "simulated_scores.h"

#include <algorithm>
#include <cmath>

namespace kervano::mv {
namespace {

std::vector<double> normals(int p, sim::NormalGenerator& rng) {
    std::vector<double> z(static_cast<std::size_t>(p));
    for (double& x : z) x = rng.normal();
    return z;
}

}  // namespace

Matrix squareRoot(const Matrix& a) {
    const Eigen e = symmetricEigen(a);
    Matrix s = e.vectors;
    for (int j = 0; j < s.cols(); ++j) {
        const double r = std::sqrt(std::max(e.values[static_cast<std::size_t>(j)], 0.0));
        for (int i = 0; i < s.rows(); ++i) s(i, j) *= r;
    }
    return s;
}

Matrix wishart(const Matrix& root, double df, sim::NormalGenerator& rng) {
    const int p = root.rows();
    Matrix inner(p, p);  // a draw of W(I, df)
    if (df > p - 1) {
        Matrix a(p, p);
        for (int i = 0; i < p; ++i) {
            a(i, i) = std::sqrt(rng.chiSquare(df - i));
            for (int j = 0; j < i; ++j) a(i, j) = rng.normal();
        }
        inner = product(a, transposed(a));
    } else {
        for (int k = 0; k + 1 <= df; ++k) {
            const std::vector<double> z = normals(p, rng);
            for (int i = 0; i < p; ++i)
                for (int j = 0; j < p; ++j) inner(i, j) += z[static_cast<std::size_t>(i)] * z[static_cast<std::size_t>(j)];
        }
    }
    Matrix w = product(product(root, inner), transposed(root));
    symmetrise(w);
    return w;
}

NestedScores simulatedScores(const NestedScores& design, const RemlComponents& c, sim::NormalGenerator& rng) {
    const int p = design.p();
    const std::size_t P = static_cast<std::size_t>(p), packed = static_cast<std::size_t>(packedSize(p));
    const Matrix withinRoot = squareRoot(c.within), familyRoot = squareRoot(c.family);
    const bool withAmong = !c.among.empty();
    const Matrix amongRoot = withAmong ? squareRoot(c.among) : Matrix();
    NestedScores out;
    out.columns = design.columns;
    for (const PopulationScores& pop : design.populations) {
        PopulationScores s;
        s.key = pop.key;
        s.sizes = pop.sizes;
        s.withinAbsorbed = pop.withinAbsorbed;
        const std::size_t f = pop.sizes.size();
        s.sums.assign(f * P, 0.0);
        s.within.assign(f * packed, 0.0);
        s.between.assign(f * packed, 0.0);
        const std::vector<double> effect = withAmong ? apply(amongRoot, normals(p, rng).data()) : std::vector<double>(P, 0.0);
        const double df = pop.individuals() - pop.families() - pop.withinAbsorbed;
        if (df > 0 && f > 0) {
            const Matrix w = wishart(withinRoot, df, rng);
            for (int a = 0, e = 0; a < p; ++a)
                for (int b = a; b < p; ++b, ++e) s.within[static_cast<std::size_t>(e)] = w(a, b);
        }
        for (std::size_t j = 0; j < f; ++j) {
            const double n = pop.sizes[j];
            const std::vector<double> family = apply(familyRoot, normals(p, rng).data());
            const std::vector<double> noise = apply(withinRoot, normals(p, rng).data());
            double* sum = &s.sums[j * P];
            for (std::size_t a = 0; a < P; ++a) sum[a] = n * (effect[a] + family[a]) + std::sqrt(n) * noise[a];
            double* o = &s.between[j * packed];
            for (std::size_t a = 0, e = 0; a < P; ++a)
                for (std::size_t b = a; b < P; ++b, ++e) o[e] = sum[a] * sum[b] / n;
        }
        out.populations.push_back(std::move(s));
    }
    return out;
}

}  // namespace kervano::mv
