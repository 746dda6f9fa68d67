/*
 * Turns the individuals of a dataset into per-family sums and packed cross-products, and those
 * into mean squares and variance components. nestedScores checks and centres the values and hands
 * any covariates to addCovariates; after that, subset, residualised and moments work from the
 * family sums and never return to the individuals. For covariates to affect the estimates,
 * residualised must run before moments: it removes their slopes from the family sums and sets the
 * absorbed degrees of freedom and excesses that moments reads, which are otherwise 0. moments adds
 * up families, weighted by a resample's counts if given, then calls finishMoments and, with two
 * populations or more, finishAmong.
 */
#include "nested_scores.h"

#include "linear_algebra.h"

namespace kervano::mv {
namespace {

// Adds s times the packed matrix src to dst.
inline void addPacked(double* dst, const double* src, std::size_t size, double s) {
    for (std::size_t e = 0; e < size; ++e) dst[e] += s * src[e];
}

// Within-family cross-products pooled over every family: x with x (q x q) and x with y (q x p).
struct PooledCross {
    Matrix xx, xy;
};
// Covariate a of family j has its row of P values at (j * Q + a) * P. With Q = 2 and P = 3, family
// 1, covariate 0, score 2 is element (1 * 2 + 0) * 3 + 2 = 8. The layout must match the one
// addCovariates writes.
PooledCross pooledCross(const NestedScores& scores) {
    const int p = scores.p(), q = scores.q();
    const std::size_t P = static_cast<std::size_t>(p), Q = static_cast<std::size_t>(q);
    const std::size_t packedQ = static_cast<std::size_t>(packedSize(q));
    PooledCross c{Matrix(q, q), Matrix(q, p)};
    for (const PopulationScores& pop : scores.populations)
        for (std::size_t j = 0; j < pop.sizes.size(); ++j) {
            addScaled(c.xx, unpack(&pop.covariateWithin[j * packedQ], q), 1.0);
            for (std::size_t a = 0; a < Q; ++a)
                for (std::size_t b = 0; b < P; ++b)
                    c.xy(static_cast<int>(a), static_cast<int>(b)) += pop.covariateCross[(j * Q + a) * P + b];
        }
    return c;
}

}  // namespace

namespace {

// The covariates of every family of scores (the individuals in dataset order), checked: each
// must vary within families and none may be collinear with the others there.
void addCovariates(const T_MetaPhenoPop& dataset, const CovariateColumns& cov, const std::vector<double>& scoreMean,
                   NestedScores& scores, ScoreProblem& problem) {
    const std::size_t q = cov.names.size(), P = scoreMean.size();
    const std::size_t packedQ = q * (q + 1) / 2;
    std::size_t individuals = 0;
    for (const T_PhenoPop& pop : dataset.PhenoPop)
        for (const T_PhenoFam& fam : pop.PhenoFam) individuals += fam.PhenoIndiv.size();
    // The loops below index cov.values by individual without checking bounds, so the row count has
    // to agree first. On a mismatch nothing has been written to scores yet.
    if (cov.values.size() != individuals * q) {
        problem.text = "The covariates have " + decimalText(static_cast<long long>(cov.values.size() / std::max<std::size_t>(q, 1))) +
                       " rows for " + decimalText(static_cast<long long>(individuals)) + " individuals";
        return;
    }
    // Setting the names makes scores.q() equal q, which pooledCross needs when it is called
    // further down.
    scores.covariates = cov.names;
    std::vector<double> mean(q, 0.0), total(q, 0.0);
    // Dividing before adding keeps the running mean within the range of the values.
    for (std::size_t i = 0; i < individuals; ++i)
        for (std::size_t c = 0; c < q; ++c) mean[c] += cov.values[i * q + c] / static_cast<double>(individuals);
    std::vector<double> x(q), d(q), e(P);
    // The dataset-wide index of the current family's first individual. It advances after a family
    // is finished, so row + k finds member k's covariates in dataset order.
    std::size_t row = 0;
    for (std::size_t i = 0; i < dataset.PhenoPop.size(); ++i) {
        const T_PhenoPop& pop = dataset.PhenoPop[i];
        // nestedScores has already pushed one entry per population, in dataset order, with the
        // score sums filled in; both are relied on here.
        PopulationScores& ps = scores.populations[i];
        const std::size_t families = pop.PhenoFam.size();
        ps.covariateSums.assign(families * q, 0.0);
        ps.covariateCross.assign(families * q * P, 0.0);
        ps.covariateWithin.assign(families * packedQ, 0.0);
        for (std::size_t j = 0; j < families; ++j) {
            const std::vector<T_PhenoIndiv2>& members = pop.PhenoFam[j].PhenoIndiv;
            const double n = static_cast<double>(members.size());
            double* sum = &ps.covariateSums[j * q];
            // The family sum must be complete before the next loop, which subtracts sum / n from
            // every member. Centred values 1, 2 and 6 sum to 9, so their deviations are -2, -1 and
            // 3 and the within sum of squares is 14.
            for (std::size_t k = 0; k < members.size(); ++k)
                for (std::size_t c = 0; c < q; ++c) sum[c] += cov.values[(row + k) * q + c] - mean[c];
            const double* ySum = &ps.sums[j * P];
            for (std::size_t k = 0; k < members.size(); ++k) {
                for (std::size_t c = 0; c < q; ++c) {
                    x[c] = cov.values[(row + k) * q + c] - mean[c];
                    d[c] = x[c] - sum[c] / n;
                    // The spread about the grand mean, kept as the yardstick for the test of
                    // variation within families below.
                    total[c] += x[c] * x[c];
                }
                // The score's deviation from its own family mean: first the grand mean comes off,
                // then the family's mean of the centred scores. Columns are 1-based, hence the -
                // 1, and nestedScores has checked their range.
                for (std::size_t t = 0; t < P; ++t)
                    e[t] = members[k].Phenotypes[static_cast<std::size_t>(scores.columns[t] - 1)].Value - scoreMean[t] - ySum[t] / n;
                // f walks the packed upper triangle alongside a and b: for q = 3 the order is 00,
                // 01, 02, 11, 12, 22.
                for (std::size_t a = 0, f = 0; a < q; ++a) {
                    for (std::size_t b = a; b < q; ++b, ++f) ps.covariateWithin[j * packedQ + f] += d[a] * d[b];
                    for (std::size_t t = 0; t < P; ++t) ps.covariateCross[(j * q + a) * P + t] += d[a] * e[t];
                }
            }
            row += members.size();
        }
    }
    for (const PopulationScores& ps : scores.populations)
        for (const std::vector<double>* v : {&ps.covariateSums, &ps.covariateCross, &ps.covariateWithin})
            for (double z : *v) finite(z);
    const Matrix xx = pooledCross(scores).xx;
    // A covariate constant within families can leave a tiny rounding residue instead of an exact
    // 0, so its within sum is compared with its total. The negated test also rejects a covariate
    // that never varies, since 0 > 0 is false, and a NaN.
    for (std::size_t c = 0; c < q; ++c)
        if (!(xx(static_cast<int>(c), static_cast<int>(c)) > 1e-12 * total[c])) {
            problem.text = "The covariate " + cov.names[c] +
                           " does not vary within families: it cannot be told from the family effects";
            return;
        }
    // Scaling to correlations makes the collinearity test independent of the units of the
    // covariates. The check above guarantees positive diagonals, so the square root is never 0.
    Matrix r(static_cast<int>(q), static_cast<int>(q));
    for (int a = 0; a < static_cast<int>(q); ++a)
        for (int b = 0; b < static_cast<int>(q); ++b) r(a, b) = xx(a, b) / std::sqrt(xx(a, a) * xx(b, b));
    // Linear dependence shows as a smallest eigenvalue near 0 relative to the largest. Two
    // covariates with correlation 1 have eigenvalues 2 and 0 and are refused; with correlation 0.5
    // they have 1.5 and 0.5 and pass. The test takes the values as sorted from largest to
    // smallest.
    const Eigen ev = symmetricEigen(r);
    if (!(ev.values.back() > 1e-10 * ev.values.front()))
        problem.text = "The covariates are collinear within families: leave one of them out";
}

}  // namespace

// Fills both halves from the p(p + 1) / 2 values at packed. For p = 3, element 4 goes to (1, 2)
// and (2, 1).
Matrix unpack(const double* packed, int p) {
    Matrix m(p, p);
    int e = 0;
    for (int i = 0; i < p; ++i)
        for (int j = i; j < p; ++j, ++e) m(i, j) = m(j, i) = packed[e];
    return m;
}

int PopulationScores::individuals() const {
    int n = 0;
    for (int s : sizes) n += s;
    return n;
}

int NestedScores::families() const {
    int f = 0;
    for (const auto& pop : populations) f += pop.families();
    return f;
}

int NestedScores::individuals() const {
    int n = 0;
    for (const auto& pop : populations) n += pop.individuals();
    return n;
}

// Works in two passes: the first validates the dataset and accumulates the grand means, the second
// builds the family sums from the centred values. When problem is set the returned scores are
// empty, so callers must look at problem.any() before using them.
NestedScores nestedScores(const T_MetaPhenoPop& dataset, const std::vector<int>& columns, ScoreProblem& problem,
                          const CovariateColumns* covariates) {
    problem = {};
    NestedScores scores;
    scores.columns = columns;
    const std::size_t p = columns.size(), packed = static_cast<std::size_t>(packedSize(scores.p()));
    if (dataset.PhenoPop.empty()) {
        problem.text = "The dataset has no populations";
        return {};
    }
    // The checks of the nested ANOVA, in its order, and the grand means.
    std::vector<double> mean(p, 0.0);
    double count = 0;
    // The first failure in dataset order is the one reported. The family count of a population is
    // tested before its families are read.
    for (const T_PhenoPop& pop : dataset.PhenoPop) {
        if (pop.PhenoFam.size() < 2) {
            problem.stop = ScoreStop::OneFamily;
            return {};
        }
        for (const T_PhenoFam& fam : pop.PhenoFam) {
            for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                // Individuals can hold different numbers of values, so the range is checked for
                // each one; later loops index Phenotypes without checking again.
                for (std::size_t c = 0; c < p; ++c) {
                    const int column = columns[c];
                    if (column < 1 || static_cast<std::size_t>(column) > ind.Phenotypes.size()) {
                        problem.text = "Individual " + ind.Key + " has " + decimalText(static_cast<long long>(ind.Phenotypes.size())) +
                                       " values: value " + decimalText(column) + " cannot be analysed";
                        return {};
                    }
                    mean[c] += ind.Phenotypes[static_cast<std::size_t>(column - 1)].Value;
                }
                ++count;
            }
            if (fam.PhenoIndiv.empty()) {
                problem.stop = ScoreStop::NoIndividuals;
                return {};
            }
        }
    }
    // Runs after the loop above so that an empty family anywhere is reported first. With no family
    // empty, individuals can equal families only if every family has one member, which leaves no
    // within-family degrees of freedom. Sizes 1, 1, 1 give 3 <= 3 and stop; sizes 1, 1, 2 give 4 >
    // 3 and pass.
    for (const T_PhenoPop& pop : dataset.PhenoPop) {
        std::size_t individuals = 0;
        for (const T_PhenoFam& fam : pop.PhenoFam) individuals += fam.PhenoIndiv.size();
        if (individuals <= pop.PhenoFam.size()) {
            problem.stop = ScoreStop::SingleIndividuals;
            return {};
        }
    }
    // count is above 0 here, because the checks have established at least one population with two
    // or more non-empty families.
    for (double& m : mean) m = finite(m / count);

    std::vector<double> d(p);
    for (const T_PhenoPop& pop : dataset.PhenoPop) {
        PopulationScores ps;
        ps.key = pop.Key;
        const std::size_t families = pop.PhenoFam.size();
        ps.sizes.reserve(families);
        ps.sums.assign(families * p, 0.0);
        ps.within.assign(families * packed, 0.0);
        ps.between.assign(families * packed, 0.0);
        for (std::size_t j = 0; j < families; ++j) {
            const std::vector<T_PhenoIndiv2>& members = pop.PhenoFam[j].PhenoIndiv;
            const double n = static_cast<double>(members.size());
            ps.sizes.push_back(static_cast<int>(members.size()));
            double* sum = &ps.sums[j * p];
            double* w = &ps.within[j * packed];
            double* o = &ps.between[j * packed];
            // As the deviations below need the family mean, the sums take a pass of their own over
            // the members.
            for (const T_PhenoIndiv2& ind : members)
                for (std::size_t c = 0; c < p; ++c) sum[c] += ind.Phenotypes[static_cast<std::size_t>(columns[c] - 1)].Value - mean[c];
            for (const T_PhenoIndiv2& ind : members) {
                for (std::size_t c = 0; c < p; ++c)
                    d[c] = ind.Phenotypes[static_cast<std::size_t>(columns[c] - 1)].Value - mean[c] - sum[c] / n;
                for (std::size_t a = 0, e = 0; a < p; ++a)
                    for (std::size_t b = a; b < p; ++b, ++e) w[e] += d[a] * d[b];
            }
            // Splits the sum of squares about the grand mean into within and between parts.
            // Centred scores 1 and 3 have sum 4, so between is 16 / 2 = 8 and within is 1 + 1 = 2,
            // together 1 + 9 = 10.
            for (std::size_t a = 0, e = 0; a < p; ++a)
                for (std::size_t b = a; b < p; ++b, ++e) o[e] = sum[a] * sum[b] / n;
        }
        scores.populations.push_back(std::move(ps));
    }
    // Values so large that their squares overflow cannot be analysed.
    for (const PopulationScores& ps : scores.populations)
        for (const std::vector<double>* v : {&ps.sums, &ps.within, &ps.between})
            for (double x : *v) finite(x);
    // Comes after the populations are complete, since addCovariates reads their score sums and
    // adds its own arrays to the same entries. It gets the same grand means, so the scores are
    // centred alike in the cross-products.
    if (covariates && !covariates->names.empty()) addCovariates(dataset, *covariates, mean, scores, problem);
    if (problem.any()) return {};
    return scores;
}

// Copies the chosen elements without recomputing anything. The indices are 0-based, unlike the
// 1-based positions in columns, and must be in range; their order becomes the order of the result.
// Here q is the number of columns chosen, not the number of covariates.
NestedScores subset(const NestedScores& scores, const std::vector<int>& columnIndices,
                    const std::vector<int>& populationIndices) {
    const std::size_t p = static_cast<std::size_t>(scores.p()), q = columnIndices.size();
    const std::size_t packedP = static_cast<std::size_t>(packedSize(scores.p())), packedQ = q * (q + 1) / 2;
    // Where element (a, b), a <= b, of the subset sits in the packed matrix of all columns.
    std::vector<std::size_t> from;
    for (std::size_t a = 0; a < q; ++a)
        for (std::size_t b = a; b < q; ++b) {
            // Columns may be chosen in any order, but just the elements with i <= j are stored, so
            // the pair is swapped when needed.
            std::size_t i = static_cast<std::size_t>(columnIndices[a]), j = static_cast<std::size_t>(columnIndices[b]);
            if (i > j) std::swap(i, j);
            // Rows before i hold i * p - i * (i - 1) / 2 elements, and j - i steps along row i.
            // For p = 3, (1, 2) is at 3 - 0 + 1 = 4 and (2, 2) at 6 - 1 + 0 = 5. For i = 0 the
            // unsigned i - 1 wraps, but the product is still 0.
            from.push_back(i * p - i * (i - 1) / 2 + (j - i));
        }
    NestedScores out;
    for (int c : columnIndices) out.columns.push_back(scores.columns[static_cast<std::size_t>(c)]);
    out.covariates = scores.covariates;
    const std::size_t covariates = static_cast<std::size_t>(scores.q());
    std::vector<int> pops = populationIndices;
    // populationExcess is a trace over the whole set of populations, so it is carried over when
    // the whole set is taken; an explicit list leaves it at 0.
    if (pops.empty()) {
        for (std::size_t i = 0; i < scores.populations.size(); ++i) pops.push_back(static_cast<int>(i));
        out.populationExcess = scores.populationExcess;
    }
    for (int i : pops) {
        const PopulationScores& src = scores.populations[static_cast<std::size_t>(i)];
        PopulationScores dst;
        dst.key = src.key;
        dst.sizes = src.sizes;
        // These values depend on the covariates and family sizes and not on which scores are
        // chosen, so they are copied unchanged.
        dst.withinAbsorbed = src.withinAbsorbed;
        dst.familyExcess = src.familyExcess;
        dst.covariateSums = src.covariateSums;
        dst.covariateWithin = src.covariateWithin;
        const std::size_t f = src.sizes.size();
        if (covariates > 0) {
            // Every family has one row per covariate; r runs over these rows, which shrink from p
            // values to the q chosen.
            dst.covariateCross.resize(f * covariates * q);
            for (std::size_t r = 0; r < f * covariates; ++r)
                for (std::size_t a = 0; a < q; ++a)
                    dst.covariateCross[r * q + a] = src.covariateCross[r * p + static_cast<std::size_t>(columnIndices[a])];
        }
        dst.sums.resize(f * q);
        dst.within.resize(f * packedQ);
        dst.between.resize(f * packedQ);
        for (std::size_t j = 0; j < f; ++j) {
            for (std::size_t a = 0; a < q; ++a) dst.sums[j * q + a] = src.sums[j * p + static_cast<std::size_t>(columnIndices[a])];
            for (std::size_t e = 0; e < packedQ; ++e) {
                dst.within[j * packedQ + e] = src.within[j * packedP + from[e]];
                dst.between[j * packedQ + e] = src.between[j * packedP + from[e]];
            }
        }
        out.populations.push_back(std::move(dst));
    }
    return out;
}

namespace {

// The sums of one population over its families, each counted as often as it was drawn.
struct PopulationSums {
    double n = 0, families = 0, squaredSizes = 0;
    std::vector<double> total, within, between;
};

// A family drawn c times counts as c separate families of the same size. Without counts every
// family is taken once.
PopulationSums populationSums(const PopulationScores& pop, const int* counts, int p) {
    const std::size_t P = static_cast<std::size_t>(p), packed = static_cast<std::size_t>(packedSize(p));
    PopulationSums s;
    s.total.assign(P, 0.0);
    s.within.assign(packed, 0.0);
    s.between.assign(packed, 0.0);
    for (std::size_t j = 0; j < pop.sizes.size(); ++j) {
        // A family of 4 drawn twice adds 8 to n, 2 to families and 2 * 16 = 32 to squaredSizes.
        const double c = counts ? counts[j] : 1;
        if (c == 0) continue;
        const double n = pop.sizes[j];
        s.n += c * n;
        s.families += c;
        s.squaredSizes += c * n * n;
        for (std::size_t a = 0; a < P; ++a) s.total[a] += c * pop.sums[j * P + a];
        addPacked(s.within.data(), &pop.within[j * packed], packed, c);
        addPacked(s.between.data(), &pop.between[j * packed], packed, c);
    }
    return s;
}

// sum sums^T / n as a full matrix.
Matrix outer(const std::vector<double>& sum, double n) {
    const int p = static_cast<int>(sum.size());
    Matrix m(p, p);
    for (int a = 0; a < p; ++a)
        for (int b = 0; b < p; ++b) m(a, b) = sum[static_cast<std::size_t>(a)] * sum[static_cast<std::size_t>(b)] / n;
    return m;
}

// Mean squares and components from the sums of squares and their degrees of freedom.
}  // namespace

// The caller sets dfWithin, dfFamily, k and w beforehand. The family component solves E(MSf) = w
// within + k family: mean squares 10 and 4 with w = 1 and k = 3 give (10 - 4) / 3 = 2. It is not
// clipped, so it can be negative.
void finishMoments(NestedMoments& m, const Matrix& ssWithin, const Matrix& ssFamily) {
    const int p = ssWithin.rows();
    // Zero degrees of freedom give a zero matrix here instead of a division by 0.
    m.msWithin = m.dfWithin > 0 ? scaled(ssWithin, 1.0 / m.dfWithin) : Matrix(p, p);
    m.msFamily = m.dfFamily > 0 ? scaled(ssFamily, 1.0 / m.dfFamily) : Matrix(p, p);
    m.within = m.msWithin;
    m.family = m.msFamily;
    addScaled(m.family, m.msWithin, -m.w);
    if (m.k > 0) m.family = scaled(m.family, 1.0 / m.k);
}

// Must follow finishMoments, whose msWithin and family it subtracts, and needs dfPopulation and c3
// other than 0. With MSpop 30, within 4, family 2, wp = 1, c2 = 3 and c3 = 10, among is (30 - 4 -
// 6) / 10 = 2.
void finishAmong(PooledMoments& m, const Matrix& ssPopulation) {
    m.msPopulation = scaled(ssPopulation, 1.0 / m.dfPopulation);
    m.among = m.msPopulation;
    addScaled(m.among, m.msWithin, -m.wp);
    addScaled(m.among, m.family, -m.c2);
    m.among = scaled(m.among, 1.0 / m.c3);
}

// The pooled estimates come from sums of squares and degrees of freedom added over populations,
// not from averaging the populations' components. Given counts, counts[i] needs an entry for each
// family of population i.
Moments moments(const NestedScores& scores, const std::vector<std::vector<int>>* counts) {
    const int p = scores.p();
    const int a = static_cast<int>(scores.populations.size());
    Moments out;
    Matrix ssWithinAll(p, p), ssFamilyAll(p, p), ssPopulation(p, p);
    std::vector<double> total(static_cast<std::size_t>(p), 0.0);
    double N = 0, R = 0, QQ = 0, P2 = 0, dfw = 0, dff = 0, excess = 0;
    for (int i = 0; i < a; ++i) {
        const PopulationSums s = populationSums(scores.populations[static_cast<std::size_t>(i)],
                                                counts ? (*counts)[static_cast<std::size_t>(i)].data() : nullptr, p);
        const Matrix ssWithin = unpack(s.within.data(), p);
        Matrix ssFamily = unpack(s.between.data(), p);
        const Matrix populationPart = outer(s.total, s.n);
        // Taking off the population's own part leaves the spread of families about their
        // population mean. Two families of 2 with sums 2 and 6 give 2 + 18 = 20, less 64 / 4 = 16,
        // which is 4.
        addScaled(ssFamily, populationPart, -1.0);
        // Families drawn with replacement from f spread by (f - 1) / f of what they spread in
        // the data; the resample's among-family sum of squares is scaled back by f / (f - 1).
        if (counts && s.families > 1) ssFamily = scaled(ssFamily, s.families / (s.families - 1));
        const PopulationScores& pop = scores.populations[static_cast<std::size_t>(i)];
        NestedMoments m;
        m.dfWithin = s.n - s.families - pop.withinAbsorbed;
        m.dfFamily = s.families - 1;
        // The effective family size. With equal families it is that size; unequal ones give less
        // than the mean: sizes 2 and 4 give 6 - 20 / 6 = 2.67 against a mean of 3.
        m.k = m.dfFamily > 0 ? (s.n - s.squaredSizes / s.n) / m.dfFamily : 0.0;
        // familyExcess is 0 unless the scores were residualised, so w is otherwise 1.
        if (m.dfFamily > 0) m.w = 1.0 + pop.familyExcess / m.dfFamily;
        finishMoments(m, ssWithin, ssFamily);
        out.populations.push_back(std::move(m));

        addScaled(ssWithinAll, ssWithin, 1.0);
        addScaled(ssFamilyAll, ssFamily, 1.0);
        // Holds the uncorrected sum over populations for now; the grand-total part can come off
        // only after the loop, when total and N are complete.
        addScaled(ssPopulation, populationPart, 1.0);
        for (int c = 0; c < p; ++c) total[static_cast<std::size_t>(c)] += s.total[static_cast<std::size_t>(c)];
        N += s.n;
        R += s.squaredSizes / s.n;
        QQ += s.squaredSizes;
        P2 += s.n * s.n;
        dfw += m.dfWithin;
        dff += s.families - 1;
        excess += pop.familyExcess;
    }
    PooledMoments& pooled = out.pooled;
    pooled.dfWithin = dfw;
    pooled.dfFamily = dff;
    // The same formula as for one population, with numerators and degrees of freedom each summed
    // first.
    pooled.k = dff > 0 ? (N - R) / dff : 0.0;
    if (dff > 0) pooled.w = 1.0 + excess / dff;
    finishMoments(pooled, ssWithinAll, ssFamilyAll);
    // A single population has no spread among populations, so hasAmong stays false and the among
    // fields keep their defaults.
    if (a >= 2) {
        addScaled(ssPopulation, outer(total, N), -1.0);
        pooled.hasAmong = true;
        pooled.dfPopulation = a - 1;
        // For two populations, each with two families of 3, N = 12, R = 6, QQ = 36 and P2 = 72.
        // Then c2 = 6 - 3 = 3, the family size, and c3 = 12 - 6 = 6, the population size.
        pooled.c2 = (R - QQ / N) / pooled.dfPopulation;
        pooled.c3 = (N - P2 / N) / pooled.dfPopulation;
        pooled.wp = 1.0 + scores.populationExcess / pooled.dfPopulation;
        finishAmong(pooled, ssPopulation);
    }
    return out;
}

// Solves Sxx B = Sxy with the pooled within-family cross-products. If Sxx cannot be inverted the
// slopes come back as a zero matrix.
Matrix covariateSlopes(const NestedScores& scores) {
    const PooledCross c = pooledCross(scores);
    Matrix inverse;
    double logDet = 0.0;
    if (!invertPositive(c.xx, inverse, logDet)) return Matrix(scores.q(), scores.p());
    return product(inverse, c.xy);
}

// Applies the slopes algebraically to the family sums, so the individuals are not needed. The
// result names no covariates, so its q() is 0 and residualising it again returns it unchanged.
NestedScores residualised(const NestedScores& scores) {
    if (scores.q() == 0) return scores;
    const int p = scores.p(), q = scores.q();
    const std::size_t P = static_cast<std::size_t>(p), Q = static_cast<std::size_t>(q);
    const std::size_t packedP = static_cast<std::size_t>(packedSize(p)), packedQ = static_cast<std::size_t>(packedSize(q));
    const PooledCross pooled = pooledCross(scores);
    Matrix xxInverse;
    double logDet = 0.0;
    invertPositive(pooled.xx, xxInverse, logDet);
    const Matrix B = product(xxInverse, pooled.xy);
    // tr(A Sxx_w^-1) of a cross-product A of the covariates.
    const auto share = [&](const Matrix& a) { return trace(product(a, xxInverse)); };
    NestedScores out;
    out.columns = scores.columns;
    Matrix amongPopulations(q, q);
    std::vector<double> grand(Q, 0.0);
    double N = 0.0;
    for (const PopulationScores& pop : scores.populations) {
        PopulationScores r;
        r.key = pop.key;
        r.sizes = pop.sizes;
        const std::size_t f = pop.sizes.size();
        // Starts as a copy of the raw sums; the slopes' part is taken off in place, family by
        // family. Scores and covariates are both centred on their grand means, so the residuals
        // need no new centring.
        r.sums = pop.sums;
        r.within.assign(f * packedP, 0.0);
        r.between.assign(f * packedP, 0.0);
        Matrix withinX(q, q), familyX(q, q);
        std::vector<double> popSum(Q, 0.0);
        double n = 0.0;
        for (std::size_t j = 0; j < f; ++j) {
            const double size = pop.sizes[j];
            const double* xs = &pop.covariateSums[j * Q];
            double* ys = &r.sums[j * P];
            for (std::size_t t = 0; t < P; ++t)
                for (std::size_t a = 0; a < Q; ++a) ys[t] -= B(static_cast<int>(a), static_cast<int>(t)) * xs[a];
            // The within-family cross-products of y - B^T x.
            const Matrix wxx = unpack(&pop.covariateWithin[j * packedQ], q);
            Matrix wxy(q, p);
            for (std::size_t a = 0; a < Q; ++a)
                for (std::size_t t = 0; t < P; ++t) wxy(static_cast<int>(a), static_cast<int>(t)) = pop.covariateCross[(j * Q + a) * P + t];
            Matrix w = unpack(&pop.within[j * packedP], p);
            // Expands the cross-products of y - B^T x as Syy - B^T Sxy - (B^T Sxy)^T + B^T Sxx B.
            // With one score and one covariate, Syy = 10, Sxy = 4, Sxx = 2 and B = 1.5 give 10 - 6
            // - 6 + 4.5 = 2.5.
            const Matrix bxy = transposedProduct(B, wxy);
            addScaled(w, bxy, -1.0);
            addScaled(w, transposed(bxy), -1.0);
            addScaled(w, transposedProduct(B, product(wxx, B)), 1.0);
            for (int a = 0, e = 0; a < p; ++a)
                for (int b = a; b < p; ++b, ++e) {
                    // Rounding can make the two halves differ slightly, and the packed form keeps
                    // one value for both, so their mean is stored.
                    r.within[j * packedP + static_cast<std::size_t>(e)] = 0.5 * (w(a, b) + w(b, a));
                    r.between[j * packedP + static_cast<std::size_t>(e)] = ys[a] * ys[b] / size;
                }
            addScaled(withinX, wxx, 1.0);
            for (int a = 0; a < q; ++a) {
                popSum[static_cast<std::size_t>(a)] += xs[a];
                for (int b = 0; b < q; ++b) familyX(a, b) += xs[a] * xs[b] / size;
            }
            n += size;
        }
        for (int a = 0; a < q; ++a)
            for (int b = 0; b < q; ++b) {
                // familyX held the raw sums over families; less the population's part it is the
                // among-family cross-product. That same part is added to amongPopulations, which
                // is corrected by the grand sums after the loop.
                familyX(a, b) -= popSum[static_cast<std::size_t>(a)] * popSum[static_cast<std::size_t>(b)] / n;
                amongPopulations(a, b) += popSum[static_cast<std::size_t>(a)] * popSum[static_cast<std::size_t>(b)] / n;
            }
        for (std::size_t a = 0; a < Q; ++a) grand[a] += popSum[a];
        N += n;
        // The pooled matrix is the sum of the withinX, so these shares add up to q. One covariate
        // with within sums 30 and 10 in two populations takes 0.75 and 0.25 degrees of freedom.
        r.withinAbsorbed = share(withinX);
        // With one covariate, an among-family sum of 20 against a pooled within sum of 40 gives
        // 0.5; at 5 family degrees of freedom moments then uses w = 1 + 0.5 / 5 = 1.1.
        r.familyExcess = share(familyX);
        out.populations.push_back(std::move(r));
    }
    for (int a = 0; a < q; ++a)
        for (int b = 0; b < q; ++b) amongPopulations(a, b) -= grand[static_cast<std::size_t>(a)] * grand[static_cast<std::size_t>(b)] / N;
    // With a single population moments computes no among part, so the excess is set to 0.
    out.populationExcess = scores.populations.size() >= 2 ? share(amongPopulations) : 0.0;
    return out;
}

}  // namespace kervano::mv
