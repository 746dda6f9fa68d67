/*
 * Draws random moment estimates for a nested design straight from the sampling distributions of
 * its means and sums of squares, without simulating individuals. The constructor groups the
 * families by size and takes the matrix roots once; draw leaves the simulator unchanged and
 * advances just the generator passed in. Each draw builds the populations one by one, then pools
 * their sums of squares and finishes the among-population part from their means.
 */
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

// Returns V sqrt(L) from the eigenvectors V and eigenvalues L, so s s^T gives back a, but s itself
// is generally not symmetric and must multiply deviates from the left. Negative eigenvalues count
// as 0, so an indefinite matrix can still be used.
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
    Matrix inner;  // a draw of W(I, df)
    // Bartlett's decomposition: the squared diagonal entries are chi-squares with falling degrees
    // of freedom, 5, 4 and 3 for df = 5 and p = 3. The last one has df - (p - 1), which must be
    // above 0, hence the condition.
    if (df > p - 1) {
        Matrix a(p, p);
        for (int i = 0; i < p; ++i) {
            a(i, i) = std::sqrt(rng.chiSquare(df - i));
            for (int j = 0; j < i; ++j) a(i, j) = rng.normal();
        }
        inner = product(a, transposed(a));
    } else {
        // Z^T Z of df rows of normal deviates.
        const int rows = df >= 1.0 ? static_cast<int>(df) : 0;
        // The product has rank of at most rows, below p. Under one degree of freedom there are no
        // rows and the draw is a zero matrix.
        Matrix z(rows, p);
        for (int k = 0; k < rows; ++k) {
            const std::vector<double> row = normals(p, rng);
            std::copy(row.begin(), row.end(), z.row(k));
        }
        inner = rows > 0 ? transposedProduct(z, z) : Matrix(p, p);
    }
    Matrix w = product(product(root, inner), transposed(root));
    symmetrise(w);
    return w;
}

MomentSimulator::MomentSimulator(const NestedScores& design, const Moments& m, const RemlComponents& c)
    : p_(design.p()), shape_(m), withinRoot_(squareRoot(c.within)) {
    if (!c.among.empty()) amongRoot_ = squareRoot(c.among);
    // The draws have no excess from covariates.
    for (NestedMoments& pm : shape_.populations) pm.w = 1.0;
    shape_.pooled.w = shape_.pooled.wp = 1.0;
    for (const PopulationScores& pop : design.populations) {
        Population out;
        for (int n : pop.sizes) {
            out.individuals += n;
            auto g = std::find_if(out.groups.begin(), out.groups.end(), [n](const SizeGroup& x) { return x.size == n; });
            if (g != out.groups.end()) {
                g->count += 1;
                continue;
            }
            // Populations share one root per distinct size. roots_ and rootSizes_ grow together,
            // so one index serves both and stays valid when they reallocate.
            auto r = std::find(rootSizes_.begin(), rootSizes_.end(), static_cast<double>(n));
            if (r == rootSizes_.end()) {
                Matrix cn = c.family;
                addScaled(cn, c.within, 1.0 / n);
                roots_.push_back(squareRoot(cn));
                r = rootSizes_.insert(rootSizes_.end(), static_cast<double>(n));
            }
            out.groups.push_back({static_cast<double>(n), 1.0, static_cast<std::size_t>(r - rootSizes_.begin())});
        }
        populations_.push_back(std::move(out));
    }
}

Moments MomentSimulator::draw(sim::NormalGenerator& rng) const {
    const int p = p_;
    const std::size_t P = static_cast<std::size_t>(p);
    // The copy carries over the design's degrees of freedom, which decide below what is drawn.
    Moments m = shape_;
    Matrix ssWithinAll(p, p), ssFamilyAll(p, p), ssPopulation(p, p);
    std::vector<double> grand(P, 0.0);
    std::vector<std::vector<double>> means;
    double N = 0.0;
    for (std::size_t i = 0; i < populations_.size(); ++i) {
        const Population& pop = populations_[i];
        const std::vector<double> effect = amongRoot_.empty() ? std::vector<double>(P, 0.0) : apply(amongRoot_, normals(p, rng).data());
        NestedMoments& pm = m.populations[i];
        const Matrix ssWithin = pm.dfWithin > 0 ? wishart(withinRoot_, pm.dfWithin, rng) : Matrix(p, p);
        Matrix ssFamily(p, p);
        // The mean of each size group, and the population's mean over its individuals.
        std::vector<std::vector<double>> groupMeans;
        std::vector<double> mean(P, 0.0);
        // For normal data the mean and the scatter of a group are independent, so each is drawn on
        // its own. Five families of size 4 give a Wishart draw with 4 degrees of freedom, times 4
        // for the individuals, and a mean whose deviation is divided by sqrt(5).
        for (const SizeGroup& g : pop.groups) {
            const Matrix& root = roots_[g.root];
            if (g.count >= 2) addScaled(ssFamily, wishart(root, g.count - 1, rng), g.size);
            std::vector<double> gm = apply(root, normals(p, rng).data());
            for (std::size_t a = 0; a < P; ++a) {
                gm[a] = effect[a] + gm[a] / std::sqrt(g.count);
                mean[a] += g.size * g.count * gm[a] / pop.individuals;
            }
            groupMeans.push_back(std::move(gm));
        }
        // Adds the part between size groups to the scatter inside them. It needs the finished
        // population mean, so it cannot join the loop above.
        for (std::size_t k = 0; k < pop.groups.size(); ++k) {
            const double weight = pop.groups[k].size * pop.groups[k].count;
            for (int a = 0; a < p; ++a)
                for (int b = 0; b < p; ++b)
                    ssFamily(a, b) += weight * (groupMeans[k][static_cast<std::size_t>(a)] - mean[static_cast<std::size_t>(a)]) *
                                      (groupMeans[k][static_cast<std::size_t>(b)] - mean[static_cast<std::size_t>(b)]);
        }
        symmetrise(ssFamily);
        finishMoments(pm, ssWithin, ssFamily);
        addScaled(ssWithinAll, ssWithin, 1.0);
        addScaled(ssFamilyAll, ssFamily, 1.0);
        // Holds a sum weighted by individuals until the division by N below: populations of 20 and
        // 30 with means 1 and 2 give 80 / 50 = 1.6.
        for (std::size_t a = 0; a < P; ++a) grand[a] += pop.individuals * mean[a];
        N += pop.individuals;
        means.push_back(std::move(mean));
    }
    // Pools sums of squares taken about each population's own mean, so differences between
    // populations enter only through ssPopulation.
    finishMoments(m.pooled, ssWithinAll, ssFamilyAll);
    if (m.pooled.hasAmong) {
        for (double& x : grand) x /= N;
        for (std::size_t i = 0; i < populations_.size(); ++i)
            for (int a = 0; a < p; ++a)
                for (int b = 0; b < p; ++b)
                    ssPopulation(a, b) += populations_[i].individuals * (means[i][static_cast<std::size_t>(a)] - grand[static_cast<std::size_t>(a)]) *
                                          (means[i][static_cast<std::size_t>(b)] - grand[static_cast<std::size_t>(b)]);
        symmetrise(ssPopulation);
        finishAmong(m.pooled, ssPopulation);
    }
    return m;
}

}  // namespace kervano::mv
