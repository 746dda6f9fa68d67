/*
 * Turns the estimated variance components into G, P, heritabilities and QST. geneticSummary comes
 * first: its decomposition of G, eigenvalues in decreasing order, feeds divergenceSummary, which
 * has qstDimensions choose how many leading axes to use and hands that number to leadingQst.
 * Estimated and bent matrices are kept side by side, because an estimate can have negative
 * eigenvalues. Ratios that may have no valid denominator carry a flag, and the value beside a
 * false flag is not a result.
 */
#include "genetic_summary.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace kervano::mv {

// P is family + within, not G + within: with factor 4, a family component of 0.2 and 1.8 within, G
// = 0.8, P = 2.0 and h2 = 0.4. The factor must not be 0, since the bending divides by it.
GeneticSummary geneticSummary(const Matrix& family, const Matrix& within, double factor) {
    GeneticSummary s;
    const int p = family.rows();
    s.factor = factor;
    s.family = family;
    s.within = within;
    s.G = scaled(family, factor);
    s.P = family;
    addScaled(s.P, within, 1.0);
    s.gEigen = symmetricEigen(s.G);
    s.gPositive = s.gEigen.values.empty() || s.gEigen.values.back() >= 0.0;
    Eigen familyEigen = s.gEigen;
    // G is the family component times factor, so the two share eigenvectors; dividing the
    // eigenvalues saves a second decomposition.
    for (double& l : familyEigen.values) l /= factor;
    s.familyBent = s.gPositive ? family : nearestPositive(familyEigen);
    s.Gbent = scaled(s.familyBent, factor);
    s.Pbent = s.familyBent;
    addScaled(s.Pbent, within, 1.0);
    for (int c = 0; c < p; ++c) {
        const bool defined = s.P(c, c) > 0.0;
        s.h2Defined.push_back(defined);
        s.h2.push_back(defined ? s.G(c, c) / s.P(c, c) : 0.0);
    }
    // The && stops at the first failure, so heritable is not computed when the relative
    // decomposition of the estimates fails.
    s.heritableDefined = relativeEigen(s.G, s.P, s.heritableRaw) && relativeEigen(s.Gbent, s.Pbent, s.heritable);
    return s;
}

QstDimensions qstDimensions(const std::vector<double>& gValues, int requested) {
    QstDimensions d;
    double total = 0.0, noise = 0.0;
    int positive = 0;
    for (double l : gValues) {
        if (l > 0.0) {
            total += l;
            ++positive;
        } else {
            noise = std::max(noise, -l);
        }
    }
    const auto percent = [](double x) { return formatNumber(100.0 * x, "0.0") + "%"; };
    const auto shareOf = [&](int m) {
        double s = 0.0;
        for (int k = 0; k < m; ++k) s += gValues[static_cast<std::size_t>(k)];
        return total > 0.0 ? s / total : 0.0;
    };
    if (positive == 0) {
        d.why = "G has no positive eigenvalue: no genetic dimension to compare D with";
        return d;
    }
    if (requested > 0) {
        d.count = std::min(requested, positive);
        d.share = shareOf(d.count);
        d.why = decimalText(d.count) + " dimensions were asked for" +
                (d.count < requested ? " (G has only " + decimalText(positive) + " positive eigenvalues)" : "") +
                "; they hold " + percent(d.share) + " of the genetic variance";
        return d;
    }
    // For eigenvalues 5, 1, -1.5 the total is 6 and the noise 1.5: the first axis holds 83%, and 1
    // is not above 1.5, so m stays 1. For 5, 3, 1, 0.5, -0.8 the shares run 53%, 84%, 95%, and m =
    // 3.
    int m = 0;
    while (m < positive && shareOf(m) < 0.9 && gValues[static_cast<std::size_t>(m)] > noise) ++m;
    const auto noiseText = [&](int k) {
        return "eigenvalue " + decimalText(k + 1) + " of G (" + formatNumber(gValues[static_cast<std::size_t>(k)], "Scientific") +
               ") is no larger than the largest negative one in size (" + formatNumber(noise, "Scientific") +
               "), so it cannot be told from sampling noise";
    };
    if (m == 0) {
        m = 1;
        d.why = "the leading dimension alone, although " + noiseText(0) + ": this QST is unreliable";
    } else if (shareOf(m) >= 0.9) {
        d.why = "the fewest leading dimensions that hold at least 90% of the genetic variance";
    } else {
        // Here m is still below positive, because all the positive eigenvalues together have a
        // share of 1, so noiseText reads a valid index.
        d.why = "the next " + noiseText(m);
    }
    d.count = m;
    d.share = shareOf(m);
    d.why = decimalText(m) + " of " + decimalText(static_cast<long long>(gValues.size())) + " dimensions, holding " +
            percent(d.share) + " of the genetic variance: " + d.why;
    return d;
}

bool leadingQst(const Matrix& among, const Eigen& g, int dims, double& ratio, double& qst) {
    if (dims < 1) return false;
    double r = 0.0;
    for (int k = 0; k < dims; ++k) {
        const double l = g.values[static_cast<std::size_t>(k)];
        if (!(l > 0.0)) return false;
        std::vector<double> u(static_cast<std::size_t>(among.rows()));
        for (int i = 0; i < among.rows(); ++i) u[static_cast<std::size_t>(i)] = g.vectors(i, k);
        r += bilinear(among, u.data(), u.data()) / l;
    }
    // Ratios of 2 and 1 in two dimensions give a mean of 1.5 and QST = 1.5 / 3.5 = 0.43. An
    // estimated D can make the mean negative, hence the test for -2. ratio is written even when
    // the function then returns false.
    ratio = r / dims;
    if (ratio + 2.0 == 0.0) return false;
    qst = ratio / (ratio + 2.0);
    return std::isfinite(qst);
}

DivergenceSummary divergenceSummary(const Matrix& among, const GeneticSummary& genetics, int requestedDims) {
    DivergenceSummary s;
    const int p = among.rows();
    s.among = among;
    s.dEigen = symmetricEigen(among);
    s.dPositive = s.dEigen.values.empty() || s.dEigen.values.back() >= 0.0;
    s.amongBent = s.dPositive ? among : nearestPositive(s.dEigen);
    for (int c = 0; c < p; ++c) {
        const double total = among(c, c) + 2.0 * genetics.G(c, c);
        s.scoreQstDefined.push_back(total != 0.0);
        s.scoreQst.push_back(total != 0.0 ? among(c, c) / total : 0.0);
    }
    s.dims = qstDimensions(genetics.gEigen.values, requestedDims);
    double bentRatio = 0.0;
    s.qstDefined = leadingQst(among, genetics.gEigen, s.dims.count, s.ratio, s.qst) &&
                   leadingQst(s.amongBent, genetics.gEigen, s.dims.count, bentRatio, s.qstBent);
    if (s.qstDefined) {
        // D relative to G in the leading dimensions: l^-1/2 U^T D U l^-1/2.
        const int m = s.dims.count;
        // The square roots are valid because leadingQst has already refused any of these
        // eigenvalues not above 0. The eigenvalues of relative add up to m times ratio.
        Matrix u(p, m);
        for (int i = 0; i < p; ++i)
            for (int a = 0; a < m; ++a) u(i, a) = genetics.gEigen.vectors(i, a) / std::sqrt(genetics.gEigen.values[static_cast<std::size_t>(a)]);
        const Matrix relative = transposedProduct(u, product(among, u));
        for (double mu : symmetricEigen(relative).values) s.canonical.push_back(mu + 2.0 != 0.0 ? mu / (mu + 2.0) : 0.0);
    }
    return s;
}

}  // namespace kervano::mv
