/*
 * Computes the nested analysis of variance of one variable. Unit means are taken straight from the
 * specimens, each level's sum of squares is measured about the means of the level above, and the
 * last line takes what is left within the finest units. Mean squares, F ratios and variance
 * components then follow from those lines in that order, because each step reads what the one
 * before has set. A quantity that cannot be computed stays unset, and the later steps skip it.
 */
#include "anova_table.h"

#include <algorithm>
#include <cstddef>

#include "f_distribution.h"
#include "platform/platform.h"

namespace kervano::procanova {
namespace {

// A sum of squares at most this share of sum |Y|^2 is rounding (the values differ in their last
// few digits at most): some 10^5 times the rounding of values that are all alike.
constexpr double kRoundingFloor = 1e-26;

using Means = std::vector<double>;  // units x columns

// The mean of every unit of level, from the specimens.
Means unitMeans(const NestedDesign& design, const VariableView& v, int level) {
    // The specimens of a unit are consecutive, so its rows run from first[u] up to, but not
    // including, first[u + 1]. The division needs at least one specimen in each unit, which
    // nestedDesign ensures by refusing empty populations and families.
    const int units = design.units(level), c = v.columns;
    Means means(static_cast<std::size_t>(units) * static_cast<std::size_t>(c), 0.0);
    for (int u = 0; u < units; ++u) {
        double* m = means.data() + static_cast<std::size_t>(u) * static_cast<std::size_t>(c);
        const int from = design.first[static_cast<std::size_t>(level)][static_cast<std::size_t>(u)];
        const int to = design.first[static_cast<std::size_t>(level)][static_cast<std::size_t>(u) + 1];
        for (int s = from; s < to; ++s) {
            const double* y = v.row(s);
            for (int j = 0; j < c; ++j) m[j] += y[j];
        }
        for (int j = 0; j < c; ++j) m[j] /= to - from;
    }
    return means;
}

double squaredDistance(const double* a, const double* b, int c) {
    double s = 0.0;
    for (int j = 0; j < c; ++j) {
        const double d = a[j] - b[j];
        s += d * d;
    }
    return s;
}

}  // namespace

std::vector<std::vector<std::optional<double>>> meanSquareCoefficients(const NestedDesign& design) {
    // With 2 populations of 2 families of 3 specimens, n = 12. For j = 1 the squares are four 9s:
    // K(1, 1) = 12, K(0, 1) = 18/6 + 18/6 = 6 and K(-1, 1) = 36/12 = 3, so c[1][1] = (12 - 6) / 2
    // = 3 and c[0][1] = (6 - 3) / 1 = 3. In a balanced design the coefficients are thus plain unit
    // sizes.
    const int L = design.levels();
    const double n = design.specimens();
    std::vector<std::vector<std::optional<double>>> c(static_cast<std::size_t>(L));
    for (int l = 0; l < L; ++l) c[static_cast<std::size_t>(l)].assign(static_cast<std::size_t>(L), std::nullopt);
    for (int j = 0; j < L; ++j) {
        // Sums of n_v^2 over the units v of level j inside each unit of level l, from l = j upwards.
        std::vector<double> squares(static_cast<std::size_t>(design.units(j)));
        // Converted to double before multiplying, since the square of a size above 46340 does not
        // fit a 32-bit int.
        for (int v = 0; v < design.units(j); ++v) squares[static_cast<std::size_t>(v)] = static_cast<double>(design.size(j, v)) * design.size(j, v);
        std::vector<double> K(static_cast<std::size_t>(j) + 1);
        for (int l = j; l >= 0; --l) {
            if (l < j) {
                std::vector<double> inner(static_cast<std::size_t>(design.units(l)), 0.0);
                const std::vector<int>& children = design.children[static_cast<std::size_t>(l)];
                for (int u = 0; u < design.units(l); ++u)
                    for (int v = children[static_cast<std::size_t>(u)]; v < children[static_cast<std::size_t>(u) + 1]; ++v)
                        inner[static_cast<std::size_t>(u)] += squares[static_cast<std::size_t>(v)];
                // From here squares is indexed by the units of level l, which the next step up
                // relies on when it reads them as children.
                squares = std::move(inner);
            }
            double k = 0.0;
            for (int u = 0; u < design.units(l); ++u) k += squares[static_cast<std::size_t>(u)] / design.size(l, u);
            K[static_cast<std::size_t>(l)] = k;
        }
        // By now squares is gathered up to level 0. Regrouping keeps the total, so this is still
        // the sum of n_v^2 over level j.
        double all = 0.0;
        for (double q : squares) all += q;
        for (int l = 0; l <= j; ++l) {
            const int df = design.units(l) - (l == 0 ? 1 : design.units(l - 1));
            // When each parent holds a single unit there are no degrees of freedom, and row l
            // stays unset for all j.
            if (df <= 0) continue;
            const double above = l == 0 ? all / n : K[static_cast<std::size_t>(l) - 1];
            c[static_cast<std::size_t>(l)][static_cast<std::size_t>(j)] = (K[static_cast<std::size_t>(l)] - above) / df;
        }
    }
    return c;
}

ProcAnovaTable observedTable(const NestedDesign& design, const VariableView& v, ProcAnovaVariable name,
                             int goodallFactor) {
    const int L = design.levels(), n = design.specimens(), c = v.columns;
    ProcAnovaTable t;
    t.variable = name;
    t.coordinates = c;
    t.goodallFactor = goodallFactor;

    // Sums of squares by their definitions, about the means of the units holding each unit.
    std::vector<Means> means;
    for (int l = 0; l < L; ++l) means.push_back(unitMeans(design, v, l));
    Means grand(static_cast<std::size_t>(c), 0.0);
    for (int s = 0; s < n; ++s)
        for (int j = 0; j < c; ++j) grand[static_cast<std::size_t>(j)] += v.row(s)[j];
    for (double& g : grand) g /= n;
    const auto mean = [&](int level, int u) { return means[static_cast<std::size_t>(level)].data() + static_cast<std::size_t>(u) * static_cast<std::size_t>(c); };

    t.lines.resize(static_cast<std::size_t>(L) + 1);
    for (int l = 0; l <= L; ++l) {
        ProcAnovaLine& line = t.lines[static_cast<std::size_t>(l)];
        line.term = design.term(l);
        // At l = L the units are the specimens themselves. With 2 populations, 4 families and 12
        // specimens the lines get 1, 2 and 8, which add up to n - 1 = 11.
        line.df = design.units(l) - (l == 0 ? 1 : design.units(l - 1));
    }
    for (int l = 0; l < L; ++l) {
        // Level 0 has no parent level; its zeros are placeholders, as the grand mean is used there
        // instead.
        const std::vector<int> parent = l == 0 ? std::vector<int>(static_cast<std::size_t>(design.units(0)), 0) : design.parents(l - 1);
        double ss = 0.0;
        for (int u = 0; u < design.units(l); ++u) {
            const double* above = l == 0 ? grand.data() : mean(l - 1, parent[static_cast<std::size_t>(u)]);
            ss += design.size(l, u) * squaredDistance(mean(l, u), above, c);
        }
        t.lines[static_cast<std::size_t>(l)].SS = finite(ss);
    }
    // magnitude is taken about zero, not about the mean, so that the rounding floor follows the
    // size of the raw values.
    double residual = 0.0, total = 0.0, magnitude = 0.0;
    for (int u = 0; u < design.units(L - 1); ++u)
        for (int s = design.first[static_cast<std::size_t>(L) - 1][static_cast<std::size_t>(u)];
             s < design.first[static_cast<std::size_t>(L) - 1][static_cast<std::size_t>(u) + 1]; ++s) {
            residual += squaredDistance(v.row(s), mean(L - 1, u), c);
            total += squaredDistance(v.row(s), grand.data(), c);
            for (int j = 0; j < c; ++j) magnitude += v.row(s)[j] * v.row(s)[j];
        }
    t.lines.back().SS = finite(residual);
    t.totalSS = finite(total);
    t.totalDf = n - 1;
    // Differences no larger than the rounding of the values themselves are no variation: identical
    // specimens never differ by a ratio of rounding errors.
    const double floor = kRoundingFloor * finite(magnitude);
    for (ProcAnovaLine& line : t.lines)
        if (line.SS <= floor) line.SS = 0.0;
    if (t.totalSS <= floor) t.totalSS = 0.0;
    t.varies = t.totalSS > 0.0;

    // Mean squares, each level against the one below it.
    for (ProcAnovaLine& line : t.lines)
        if (line.df > 0) line.MS = line.SS / line.df;
    for (int l = 0; l < L; ++l) {
        ProcAnovaLine& line = t.lines[static_cast<std::size_t>(l)];
        const ProcAnovaLine& below = t.lines[static_cast<std::size_t>(l) + 1];
        // F stays unset without degrees of freedom on either line or when the line below shows no
        // variation. runPermutationTests reads this as a level not to be tested.
        if (!line.MS || !below.MS || !(*below.MS > 0.0)) continue;
        line.F = finite(*line.MS / *below.MS);
        line.pGoodall = fUpperTail(*line.F, static_cast<double>(line.df) * goodallFactor,
                                   static_cast<double>(below.df) * goodallFactor);
    }

    // Variance components from the residual upwards, then their shares.
    t.coefficients = meanSquareCoefficients(design);
    ProcAnovaLine& res = t.lines.back();
    res.component = res.MS;
    // The order matters: each level subtracts the components of the finer ones. With mean squares
    // 20, 8 and 2 and coefficients 6 and 3 for populations and 3 for families, the family
    // component is (8 - 2) / 3 = 2 and the population component (20 - 2 - 3 * 2) / 6 = 2. A
    // negative estimate is kept as it is.
    for (int l = L - 1; l >= 0; --l) {
        ProcAnovaLine& line = t.lines[static_cast<std::size_t>(l)];
        const auto& coefficient = t.coefficients[static_cast<std::size_t>(l)];
        if (!line.MS || !res.component || !coefficient[static_cast<std::size_t>(l)]) continue;
        double rest = *line.MS - *res.component;
        bool known = true;
        for (int j = l + 1; j < L && known; ++j) {
            const auto& below = t.lines[static_cast<std::size_t>(j)].component;
            known = below.has_value();
            // Dereferencing is valid because the degrees of freedom of row l decide all its
            // coefficients together: coefficient[l] is set, so those for j > l are too.
            if (known) rest -= *coefficient[static_cast<std::size_t>(j)] * *below;
        }
        if (known) line.component = finite(rest / *coefficient[static_cast<std::size_t>(l)]);
    }
    // Shares need every level below the populations; without a population component (one
    // population) they are shares of the rest.
    const bool shared = std::all_of(t.lines.begin() + 1, t.lines.end(), [](const ProcAnovaLine& x) { return x.component.has_value(); });
    // Negative components count as 0 here, so that no share is negative and the shares add up to
    // 1.
    double sum = 0.0;
    for (const ProcAnovaLine& line : t.lines)
        if (line.component) sum += std::max(*line.component, 0.0);
    if (shared && sum > 0.0)
        for (ProcAnovaLine& line : t.lines)
            if (line.component) line.share = std::max(*line.component, 0.0) / sum;
    // Holds just for designs with replicates. An individual component of 3 over a residual of 1
    // gives 0.75; a negative component is not cut off here and gives a negative repeatability.
    if (design.term(L - 1) == ProcAnovaTerm::Individual) {
        const std::optional<double>& individual = t.lines[static_cast<std::size_t>(L) - 1].component;
        if (individual && res.component && *individual + *res.component > 0.0)
            t.repeatability = *individual / (*individual + *res.component);
    }
    return t;
}

}  // namespace kervano::procanova
