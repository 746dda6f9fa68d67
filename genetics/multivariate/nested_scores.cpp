/*
 * Reduces individual scores to per-family sums and cross-products, then derives the nested mean
 * squares and covariance components from those alone. nestedScores checks and reads the dataset,
 * subset copies chosen columns and populations out of its result, and moments works on either.
 * Because moments weights whole families by draw counts, a resample needs a new table of counts
 * and no second look at the individuals. The functions share no state beyond the packed layout,
 * which the writing, selecting and unpacking loops must all follow. When a check fails the scores
 * come back empty, so problem has to be examined before they are used.
 */
#include "nested_scores.h"

#include "linear_algebra.h"

namespace kervano::mv {
namespace {

// Adds s times the packed matrix src to dst.
inline void addPacked(double* dst, const double* src, std::size_t size, double s) {
    for (std::size_t e = 0; e < size; ++e) dst[e] += s * src[e];
}

}  // namespace

// One running index follows the packed order while both triangles are filled. For p = 3 the six
// elements are (0,0), (0,1), (0,2), (1,1), (1,2), (2,2), so packed[3] lands on the diagonal at
// (1,1).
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

NestedScores nestedScores(const T_MetaPhenoPop& dataset, const std::vector<int>& columns, ScoreProblem& problem) {
    // Cleared first, so a problem object left from an earlier call cannot report an old stop.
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
    // This pass validates while it sums. Whichever problem comes first in dataset order is the one
    // reported, and the means are used only if the whole pass succeeds.
    for (const T_PhenoPop& pop : dataset.PhenoPop) {
        if (pop.PhenoFam.size() < 2) {
            problem.stop = ScoreStop::OneFamily;
            return {};
        }
        for (const T_PhenoFam& fam : pop.PhenoFam) {
            for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                for (std::size_t c = 0; c < p; ++c) {
                    const int column = columns[c];
                    // The lower bound is tested first because the cast to an unsigned type would
                    // turn a negative column into a huge one. Positions are 1-based, hence the
                    // column - 1 in every access.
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
    for (const T_PhenoPop& pop : dataset.PhenoPop) {
        std::size_t individuals = 0;
        for (const T_PhenoFam& fam : pop.PhenoFam) individuals += fam.PhenoIndiv.size();
        // Every family has at least one member by now, so equality means that all have exactly one
        // and no within-family degrees of freedom remain. Sizes 1, 1, 1 stop here (3 <= 3); sizes
        // 1, 1, 2 pass with one degree of freedom.
        if (individuals <= pop.PhenoFam.size()) {
            problem.stop = ScoreStop::SingleIndividuals;
            return {};
        }
    }
    // count cannot be 0 here: every population has two families or more, and none is empty.
    for (double& m : mean) m = finite(m / count);

    std::vector<double> d(p);
    for (const T_PhenoPop& pop : dataset.PhenoPop) {
        PopulationScores ps;
        ps.key = pop.Key;
        const std::size_t families = pop.PhenoFam.size();
        ps.sizes.reserve(families);
        // The arrays get their full size before the loop, so the pointers taken into them below
        // stay valid. Family j starts at j * p in sums and at j * packed in the other two; with p
        // = 3, family 2 starts at 6 and 12.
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
            for (const T_PhenoIndiv2& ind : members)
                for (std::size_t c = 0; c < p; ++c) sum[c] += ind.Phenotypes[static_cast<std::size_t>(columns[c] - 1)].Value - mean[c];
            // Needs the finished sums of the loop above: sum[c] / n is the family mean of the
            // centred scores, so d is the deviation from the family's own mean.
            for (const T_PhenoIndiv2& ind : members) {
                for (std::size_t c = 0; c < p; ++c)
                    d[c] = ind.Phenotypes[static_cast<std::size_t>(columns[c] - 1)].Value - mean[c] - sum[c] / n;
                for (std::size_t a = 0, e = 0; a < p; ++a)
                    for (std::size_t b = a; b < p; ++b, ++e) w[e] += d[a] * d[b];
            }
            for (std::size_t a = 0, e = 0; a < p; ++a)
                for (std::size_t b = a; b < p; ++b, ++e) o[e] = sum[a] * sum[b] / n;
        }
        scores.populations.push_back(std::move(ps));
    }
    // Values so large that their squares overflow cannot be analysed.
    for (const PopulationScores& ps : scores.populations)
        for (const std::vector<double>* v : {&ps.sums, &ps.within, &ps.between})
            for (double x : *v) finite(x);
    return scores;
}

// columnIndices count from 0 into scores.columns, unlike the 1-based positions stored there, and
// are not range-checked. Their order becomes the order of the result. Scores stay centred on the
// original grand means, which does no harm because moments subtracts the mean terms itself.
NestedScores subset(const NestedScores& scores, const std::vector<int>& columnIndices,
                    const std::vector<int>& populationIndices) {
    const std::size_t p = static_cast<std::size_t>(scores.p()), q = columnIndices.size();
    const std::size_t packedP = static_cast<std::size_t>(packedSize(scores.p())), packedQ = q * (q + 1) / 2;
    // Where element (a, b), a <= b, of the subset sits in the packed matrix of all columns.
    std::vector<std::size_t> from;
    for (std::size_t a = 0; a < q; ++a)
        for (std::size_t b = a; b < q; ++b) {
            std::size_t i = static_cast<std::size_t>(columnIndices[a]), j = static_cast<std::size_t>(columnIndices[b]);
            // Only the upper triangle is stored, so a selection that reverses two columns must
            // read the mirrored element.
            if (i > j) std::swap(i, j);
            // Rows before i hold i * p - i * (i - 1) / 2 elements. For p = 3, element (1,2) is at
            // 3 - 0 + 1 = 4 and (2,2) at 6 - 1 + 0 = 5. For i = 0 the unsigned i - 1 wraps, but
            // the product is still 0.
            from.push_back(i * p - i * (i - 1) / 2 + (j - i));
        }
    NestedScores out;
    for (int c : columnIndices) out.columns.push_back(scores.columns[static_cast<std::size_t>(c)]);
    std::vector<int> pops = populationIndices;
    // An empty list means all populations, so a selection of none cannot be expressed.
    if (pops.empty())
        for (std::size_t i = 0; i < scores.populations.size(); ++i) pops.push_back(static_cast<int>(i));
    for (int i : pops) {
        const PopulationScores& src = scores.populations[static_cast<std::size_t>(i)];
        PopulationScores dst;
        dst.key = src.key;
        dst.sizes = src.sizes;
        const std::size_t f = src.sizes.size();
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

PopulationSums populationSums(const PopulationScores& pop, const int* counts, int p) {
    const std::size_t P = static_cast<std::size_t>(p), packed = static_cast<std::size_t>(packedSize(p));
    PopulationSums s;
    s.total.assign(P, 0.0);
    s.within.assign(packed, 0.0);
    s.between.assign(packed, 0.0);
    for (std::size_t j = 0; j < pop.sizes.size(); ++j) {
        // Without counts each family weighs 1; a family not drawn adds nothing, not even to the
        // number of families.
        const double c = counts ? counts[j] : 1;
        if (c == 0) continue;
        const double n = pop.sizes[j];
        s.n += c * n;
        s.families += c;
        // A family drawn twice counts as two families of its size, not as one of double size: size
        // 4 drawn twice adds 2 * 16 = 32, not 64.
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
void finish(NestedMoments& m, const Matrix& ssWithin, const Matrix& ssFamily) {
    const int p = ssWithin.rows();
    m.msWithin = m.dfWithin > 0 ? scaled(ssWithin, 1.0 / m.dfWithin) : Matrix(p, p);
    m.msFamily = m.dfFamily > 0 ? scaled(ssFamily, 1.0 / m.dfFamily) : Matrix(p, p);
    m.within = m.msWithin;
    m.family = m.msFamily;
    // With MSf = 10, MSw = 4 and k = 3 the family component is (10 - 4) / 3 = 2. Where MSf is
    // below MSw the diagonal turns negative and is kept so.
    addScaled(m.family, m.msWithin, -1.0);
    if (m.k > 0) m.family = scaled(m.family, 1.0 / m.k);
}

}  // namespace

Moments moments(const NestedScores& scores, const std::vector<std::vector<int>>* counts) {
    const int p = scores.p();
    const int a = static_cast<int>(scores.populations.size());
    Moments out;
    Matrix ssWithinAll(p, p), ssFamilyAll(p, p), ssPopulation(p, p);
    std::vector<double> total(static_cast<std::size_t>(p), 0.0);
    double N = 0, R = 0, QQ = 0, P2 = 0, dfw = 0, dff = 0;
    for (int i = 0; i < a; ++i) {
        const PopulationSums s = populationSums(scores.populations[static_cast<std::size_t>(i)],
                                                counts ? (*counts)[static_cast<std::size_t>(i)].data() : nullptr, p);
        const Matrix ssWithin = unpack(s.within.data(), p);
        Matrix ssFamily = unpack(s.between.data(), p);
        // total total^T / n is the correction for the population mean. It is taken off the family
        // part here and added to the population part below. It divides by s.n, so counts must draw
        // at least one family from every population.
        const Matrix populationPart = outer(s.total, s.n);
        addScaled(ssFamily, populationPart, -1.0);
        // Families drawn with replacement from f spread by (f - 1) / f of what they spread in
        // the data; the resample's among-family sum of squares is scaled back by f / (f - 1).
        if (counts && s.families > 1) ssFamily = scaled(ssFamily, s.families / (s.families - 1));
        NestedMoments m;
        m.dfWithin = s.n - s.families;
        m.dfFamily = s.families - 1;
        // Equal families give k equal to their size: 3 and 3 give (6 - 18 / 6) / 1 = 3. Unequal
        // ones give less than the mean size: 2 and 4 give 6 - 20 / 6 = 2.67.
        m.k = m.dfFamily > 0 ? (s.n - s.squaredSizes / s.n) / m.dfFamily : 0.0;
        finish(m, ssWithin, ssFamily);
        out.populations.push_back(std::move(m));

        addScaled(ssWithinAll, ssWithin, 1.0);
        addScaled(ssFamilyAll, ssFamily, 1.0);
        addScaled(ssPopulation, populationPart, 1.0);
        for (int c = 0; c < p; ++c) total[static_cast<std::size_t>(c)] += s.total[static_cast<std::size_t>(c)];
        N += s.n;
        R += s.squaredSizes / s.n;
        QQ += s.squaredSizes;
        P2 += s.n * s.n;
        dfw += s.n - s.families;
        dff += s.families - 1;
    }
    PooledMoments& pooled = out.pooled;
    pooled.dfWithin = dfw;
    pooled.dfFamily = dff;
    pooled.k = dff > 0 ? (N - R) / dff : 0.0;
    // Pooling adds sums of squares and degrees of freedom and divides once, so larger populations
    // weigh more than in an average of the separate estimates. This must precede the among part,
    // which uses the pooled msWithin and family.
    finish(pooled, ssWithinAll, ssFamilyAll);
    // With one population dfPopulation would be 0 and divide below, so hasAmong stays false and
    // the among fields keep their defaults.
    if (a >= 2) {
        // The grand-mean term can be removed only now that total and N cover all populations.
        addScaled(ssPopulation, outer(total, N), -1.0);
        pooled.hasAmong = true;
        pooled.dfPopulation = a - 1;
        pooled.msPopulation = scaled(ssPopulation, 1.0 / pooled.dfPopulation);
        // Two populations, each with two families of 3, give R = 6, QQ = 36, N = 12 and P2 = 72,
        // so c2 = 6 - 3 = 3, the family size, and c3 = 12 - 6 = 6, the population size.
        pooled.c2 = (R - QQ / N) / pooled.dfPopulation;
        pooled.c3 = (N - P2 / N) / pooled.dfPopulation;
        pooled.among = pooled.msPopulation;
        addScaled(pooled.among, pooled.msWithin, -1.0);
        addScaled(pooled.among, pooled.family, -pooled.c2);
        // Solves the expected mean square for the among component. With MSpop = 40, MSw = 4,
        // family = 2, c2 = 3 and c3 = 6 it is (40 - 4 - 6) / 6 = 5. It too may be negative.
        pooled.among = scaled(pooled.among, 1.0 / pooled.c3);
    }
    return out;
}

}  // namespace kervano::mv
