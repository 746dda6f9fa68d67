/*
 * Compares G matrices by the responses they give to the same directions, by the subspace their
 * leading eigenvectors share, and by the variance they hold along given directions. The
 * permutation test makes its matrices with populationG, from the observed families and then from
 * families dealt anew to the two populations, and compares each pair with randomSkewers. Random
 * directions and permutations are each seeded by their own number, so a result does not depend on
 * how the work is divided among threads.
 */
#include "g_comparison.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "data/normal_generator.h"
#include "platform/platform.h"
#include "resample_rows.h"

namespace kervano::mv {
namespace {

double norm(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

double cosine(const std::vector<double>& a, const std::vector<double>& b) {
    const double na = norm(a), nb = norm(b);
    // A vector of no length has no direction; 0 stands for no likeness and avoids a division by
    // zero.
    if (!(na > 0.0) || !(nb > 0.0)) return 0.0;
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s / (na * nb);
}

// How many directions a G of these eigenvalues (decreasing) varies in: those above 1e-12 of the
// largest. A G bent to the nearest positive semi-definite matrix has eigenvalues of 0 that come
// out as rounding either side of 0, and their eigenvectors are any basis of the space it does
// not vary in.
int directionsOfVariance(const std::vector<double>& values) {
    // Eigenvalues 4, 1 and 1e-15 count as 2, the threshold being 4e-12. Without a positive largest
    // eigenvalue the count is 0.
    if (values.empty() || !(values.front() > 0.0)) return 0;
    int n = 0;
    for (double l : values) n += l > 1e-12 * values.front() ? 1 : 0;
    return n;
}

}  // namespace

// Independent normal components, scaled to length 1, give directions uniform on the sphere. Asking
// for a larger count with the same seed keeps the earlier directions. p must be at least 1, as an
// empty vector never gets a length and the redraw would not end.
std::vector<std::vector<double>> randomDirections(int p, int count, std::uint64_t seed) {
    std::vector<std::vector<double>> out;
    for (int i = 0; i < count; ++i) {
        sim::NormalGenerator rng(replicateSeed(seed, static_cast<std::uint64_t>(i)));
        std::vector<double> v(static_cast<std::size_t>(p));
        double n = 0.0;
        while (!(n > 0.0)) {
            for (double& x : v) x = rng.normal();
            n = norm(v);
        }
        for (double& x : v) x /= n;
        out.push_back(std::move(v));
    }
    return out;
}

// Moment estimates can have negative eigenvalues, which a covariance matrix cannot, hence the
// bending.
Matrix populationG(const NestedMoments& m, double factor) { return nearestPositive(symmetricEigen(scaled(m.family, factor))); }

// The mean cosine between the responses of both matrices to each skewer. Only direction counts: a
// g2 three times g1 gives 1. A matrix that does not respond to a skewer adds 0 for it.
double randomSkewers(const Matrix& g1, const Matrix& g2, const std::vector<std::vector<double>>& skewers) {
    if (skewers.empty()) return 0.0;
    double sum = 0.0;
    for (const std::vector<double>& b : skewers) sum += cosine(apply(g1, b.data()), apply(g2, b.data()));
    return sum / static_cast<double>(skewers.size());
}

CommonSubspace commonSubspace(const std::vector<Matrix>& gs, int k) {
    CommonSubspace s;
    if (gs.empty()) return s;
    const int p = gs.front().rows();
    // Two subspaces of more than p / 2 dimensions always share a direction, whatever the matrices,
    // so k is capped there: p = 7 gives at most 3. A single value would give 0 and is raised to 1.
    s.k = k > 0 ? std::min(k, p / 2) : p / 2;
    if (s.k < 1) s.k = std::min(1, p);
    s.asked = s.k;
    // Eigenvectors beyond the directions a G varies in are no part of its subspace.
    std::vector<Eigen> es;
    // k must be final before the bases are built, since every matrix gives the same number of
    // eigenvectors. limitedBy ends as the matrix with the fewest directions, the first of them on
    // a tie.
    for (std::size_t i = 0; i < gs.size(); ++i) {
        es.push_back(symmetricEigen(gs[i]));
        const int varies = directionsOfVariance(es.back().values);
        if (varies < s.k) {
            s.k = varies;
            s.limitedBy = static_cast<int>(i);
        }
    }
    if (s.k == 0) return s;
    std::vector<Matrix> bases;
    Matrix h(p, p);
    for (const Eigen& e : es) {
        Matrix a(p, s.k);
        for (int i = 0; i < p; ++i)
            for (int c = 0; c < s.k; ++c) a(i, c) = e.vectors(i, c);
        // Each A A^T projects onto one subspace, so the eigenvalues of the sum run from 0 to the
        // number of matrices. Of two matrices, a value of 2 marks a direction lying in both
        // subspaces, and 1 can be a direction in one and at right angles to the other.
        addScaled(h, product(a, transposed(a)), 1.0);
        bases.push_back(std::move(a));
    }
    // Removes the asymmetry that rounding leaves in the products before the symmetric
    // decomposition.
    symmetrise(h);
    const Eigen he = symmetricEigen(h);
    s.values = he.values;
    s.vectors = he.vectors;
    for (const Matrix& a : bases) {
        std::vector<double> angles;
        for (int d = 0; d < p; ++d) {
            std::vector<double> v(static_cast<std::size_t>(p));
            for (int i = 0; i < p; ++i) v[static_cast<std::size_t>(i)] = he.vectors(i, d);
            // |A^T v| is the cosine of the angle between v and its projection A A^T v.
            const std::vector<double> proj = apply(transposed(a), v.data());
            // Rounding can push the length just above 1, where acos gives no number. 0 degrees
            // means the direction lies in this matrix's subspace, 90 that it is at right angles to
            // it.
            angles.push_back(std::acos(std::clamp(norm(proj), 0.0, 1.0)) * 180.0 / 3.14159265358979323846);
        }
        s.angles.push_back(std::move(angles));
    }
    return s;
}

namespace {

// G^-1 where G is positive definite beyond rounding, varying in every direction: a bent G has no
// conditional evolvability, whichever way its eigenvalues of 0 round.
bool conditionalInverse(const Matrix& g, Matrix& inverse) {
    if (g.empty() || directionsOfVariance(symmetricEigen(g).values) < g.rows()) return false;
    double logDet = 0.0;
    return invertPositive(g, inverse, logDet);
}

// Along direction, with the inverse of g where conditionalInverse gave one (else null).
Evolvability along(const Matrix& g, const Matrix* inverse, const std::vector<double>& direction) {
    Evolvability e;
    std::vector<double> b = direction;
    const double n = norm(b);
    if (!(n > 0.0)) return e;
    for (double& x : b) x /= n;
    // For G = diag(4, 1) and the direction (1, 1), scaled to length 1, evolvability is 2.5,
    // respondability the root of 8.5, about 2.92, conditional 1 / 0.625 = 1.6 and autonomy 1.6 /
    // 2.5 = 0.64.
    e.evolvability = bilinear(g, b.data(), b.data());
    e.respondability = norm(apply(g, b.data()));
    if (inverse) {
        e.conditionalDefined = true;
        e.conditional = 1.0 / bilinear(*inverse, b.data(), b.data());
        e.autonomy = e.evolvability > 0.0 ? e.conditional / e.evolvability : 0.0;
    }
    return e;
}

}  // namespace

Evolvability evolvabilityAlong(const Matrix& g, const std::vector<double>& direction) {
    Matrix inverse;
    return along(g, conditionalInverse(g, inverse) ? &inverse : nullptr, direction);
}

Evolvability meanEvolvability(const Matrix& g, const std::vector<std::vector<double>>& directions) {
    Evolvability mean;
    Matrix inverse;
    // The inverse depends on g alone, so it is made once for all directions; evolvabilityAlong
    // makes it on each call.
    const Matrix* definite = conditionalInverse(g, inverse) ? &inverse : nullptr;
    mean.conditionalDefined = true;
    for (const std::vector<double>& b : directions) {
        const Evolvability e = along(g, definite, b);
        mean.evolvability += e.evolvability;
        mean.respondability += e.respondability;
        mean.conditional += e.conditional;
        mean.autonomy += e.autonomy;
        mean.conditionalDefined = mean.conditionalDefined && e.conditionalDefined;
    }
    const double n = static_cast<double>(std::max<std::size_t>(directions.size(), 1));
    mean.evolvability /= n;
    mean.respondability /= n;
    mean.conditional /= n;
    mean.autonomy /= n;
    // One direction without a conditional value makes both means undefined, so the partial sums
    // are cleared. Autonomy is the mean of the ratios, not the ratio of the means.
    if (!mean.conditionalDefined) mean.conditional = mean.autonomy = 0.0;
    return mean;
}

// Tests whether the two matrices are less alike than chance would make them if families belonged
// to either population alike. Whole families are dealt, since individuals of one family are not
// independent. With no permutations asked for, only the statistic is set.
SkewersTest skewersPermutationTest(const NestedScores& scores, int a, int b, double factor,
                                   const std::vector<std::vector<double>>& skewers, int permutations, std::uint64_t seed,
                                   unsigned threads, bool progress) {
    SkewersTest t;
    const NestedScores pair = subset(scores, [&] {
        std::vector<int> all;
        for (int c = 0; c < scores.p(); ++c) all.push_back(c);
        return all;
    }(), {a, b});
    const Moments m = moments(pair);
    t.statistic = randomSkewers(populationG(m.populations[0], factor), populationG(m.populations[1], factor), skewers);
    t.permutations = std::max(permutations, 0);
    if (t.permutations == 0) return t;
    // The families of both populations, their sums centred on their own population's mean.
    const int p = pair.p();
    const std::size_t P = static_cast<std::size_t>(p), packed = static_cast<std::size_t>(packedSize(p));
    struct Family {
        int size;
        std::vector<double> sums, within;
    };
    std::vector<Family> families;
    for (const PopulationScores& pop : pair.populations) {
        std::vector<double> mean(P, 0.0);
        const double n = pop.individuals();
        for (std::size_t j = 0; j < pop.sizes.size(); ++j)
            for (std::size_t c = 0; c < P; ++c) mean[c] += pop.sums[j * P + c] / n;
        for (std::size_t j = 0; j < pop.sizes.size(); ++j) {
            Family f{pop.sizes[j], std::vector<double>(P), std::vector<double>(&pop.within[j * packed], &pop.within[j * packed] + packed)};
            // Centring takes the difference of the population means out of the sums; otherwise
            // dealing would turn it into variance between families. A family of 4 with sum 20 in a
            // population of mean 3 keeps 20 - 12 = 8.
            for (std::size_t c = 0; c < P; ++c) f.sums[c] = pop.sums[j * P + c] - pop.sizes[j] * mean[c];
            families.push_back(std::move(f));
        }
    }
    // Each dealt population gets as many families as the observed one had; its number of
    // individuals can change with the family sizes.
    const std::size_t first = pair.populations[0].sizes.size();
    // The elements are int because threads write them at once: vector<bool> packs several into one
    // byte, and neighbouring writes would collide.
    std::vector<int> below(static_cast<std::size_t>(t.permutations), 0);
    const long total = t.permutations;
    forEachReplicate(static_cast<std::size_t>(t.permutations), [&](std::size_t r) {
        std::mt19937_64 engine(replicateSeed(seed, r));
        std::vector<std::size_t> order(families.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Fisher-Yates with the platform-independent draw.
        for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[static_cast<std::size_t>(drawBelow(engine, i))]);
        NestedScores dealt;
        dealt.columns = pair.columns;
        for (int g = 0; g < 2; ++g) {
            PopulationScores ps;
            const std::size_t from = g == 0 ? 0 : first, to = g == 0 ? first : families.size();
            for (std::size_t k = from; k < to; ++k) {
                const Family& f = families[order[k]];
                ps.sizes.push_back(f.size);
                ps.sums.insert(ps.sums.end(), f.sums.begin(), f.sums.end());
                ps.within.insert(ps.within.end(), f.within.begin(), f.within.end());
                // The between products are rebuilt from the centred sums, x up to y, row by row:
                // for two values (0,0), (0,1), (1,1). The order must stay the one moments reads.
                for (std::size_t x = 0; x < P; ++x)
                    for (std::size_t y = x; y < P; ++y) ps.between.push_back(f.sums[x] * f.sums[y] / f.size);
            }
            dealt.populations.push_back(std::move(ps));
        }
        const Moments dm = moments(dealt);
        const double rs = randomSkewers(populationG(dm.populations[0], factor), populationG(dm.populations[1], factor), skewers);
        // The test is one-sided: a permutation counts when its matrices are as unlike as the
        // observed ones or more so, ties included.
        below[r] = rs <= t.statistic ? 1 : 0;
    }, progressOptions(threads, progress, "Permutations", total));
    if (progress) ui().progress("Permutations", -1, total);
    int count = 0;
    for (int x : below) count += x;
    // The observed deal counts as one of the permutations, so p is never 0: 24 of 999 give 25 /
    // 1000 = 0.025.
    t.p = (1.0 + count) / (1.0 + t.permutations);
    return t;
}

}  // namespace kervano::mv
