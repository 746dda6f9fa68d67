#include <algorithm>
#include <cmath>

#include "genetic_summary.h"
#include "platform/platform.h"
#include "resample_rows.h"
#include "simulated_scores.h"

namespace kervano::mv {
namespace {

// The expected mean squares of one scope at the fitted components.
struct Expected {
    Matrix within, family, population;
};

Expected expectedSquares(const RemlComponents& fit, const NestedMoments& m, const PooledMoments* pooled) {
    Expected e;
    e.within = fit.within;
    e.family = fit.within;
    addScaled(e.family, fit.family, m.k);
    if (pooled && pooled->hasAmong && !fit.among.empty()) {
        e.population = fit.within;
        addScaled(e.population, fit.family, pooled->c2);
        addScaled(e.population, fit.among, pooled->c3);
    }
    return e;
}

// A draw of the expectation of a mean square: the observed one over the resample's sampling
// ratio (resample / fitted expectation).
std::optional<double> expectationDraw(double observed, double expected, double resample) {
    if (!(resample > 0.0) || !(expected > 0.0)) return std::nullopt;
    return observed * expected / resample;
}

// The three mean squares of one direction v (a value's unit vector, or a genetic axis).
struct Squares {
    double within = 0.0, family = 0.0, population = 0.0;
};
Squares along(const NestedMoments& m, const Matrix* population, const std::vector<double>& v) {
    Squares s{bilinear(m.msWithin, v.data(), v.data()), bilinear(m.msFamily, v.data(), v.data()), 0.0};
    if (population) s.population = bilinear(*population, v.data(), v.data());
    return s;
}
Squares alongExpected(const Expected& e, const std::vector<double>& v) {
    Squares s{bilinear(e.within, v.data(), v.data()), bilinear(e.family, v.data(), v.data()), 0.0};
    if (!e.population.empty()) s.population = bilinear(e.population, v.data(), v.data());
    return s;
}

// The draws of the within-family and among-family components along one direction.
struct ComponentDraw {
    double within = 0.0, family = 0.0, among = 0.0;
};
// The components are solved from the draws with the coefficients of the observed mean
// squares, m (E(MSf) = w within + k family) and pooled (E(MSpop) = wp within + c2 family + c3 D).
std::optional<ComponentDraw> componentDraw(const Squares& observed, const Squares& expected, const Squares& resample,
                                           const NestedMoments& m, const PooledMoments* pooled) {
    const auto w = expectationDraw(observed.within, expected.within, resample.within);
    const auto f = expectationDraw(observed.family, expected.family, resample.family);
    if (!w || !f || !(m.k > 0.0)) return std::nullopt;
    ComponentDraw d{*w, (*f - m.w * *w) / m.k, 0.0};
    if (pooled) {
        const auto p = expectationDraw(observed.population, expected.population, resample.population);
        if (!p || !(pooled->c3 > 0.0)) return std::nullopt;
        d.among = (*p - pooled->wp * *w - pooled->c2 * d.family) / pooled->c3;
    }
    return d;
}

std::vector<double> unit(std::size_t p, std::size_t c) {
    std::vector<double> v(p, 0.0);
    v[c] = 1.0;
    return v;
}

// h2 of a draw, its components kept at 0 or above and h2 at 1 or below.
std::optional<double> h2Draw(const std::optional<ComponentDraw>& d, double factor) {
    if (!d) return std::nullopt;
    const double family = std::max(d->family, 0.0);
    if (!(family + d->within > 0.0)) return std::nullopt;
    return std::min(1.0, factor * family / (family + d->within));
}

// QST of a draw, its components kept at 0 or above (0 when both are).
std::optional<double> qstDraw(const std::optional<ComponentDraw>& d, double factor) {
    if (!d) return std::nullopt;
    const double family = std::max(d->family, 0.0), among = std::max(d->among, 0.0);
    return among + family > 0.0 ? among / (among + 2.0 * factor * family) : 0.0;
}

Interval clipped(Interval in, double lowest, double highest) {
    if (!in.defined) return in;
    in.lower = std::clamp(in.lower, lowest, highest);
    in.upper = std::clamp(in.upper, lowest, highest);
    return in;
}

double meanOf(const std::vector<double>& values) {
    double mean = 0.0;
    for (double v : values) mean += v;
    return values.empty() ? 0.0 : mean / static_cast<double>(values.size());
}

// The percentiles of the resamples' estimates moved by shift, at 0 or above.
Interval shiftedPercentiles(const std::vector<double>& values, int resamples, double shift) {
    Interval in = intervalIfMostResamples(values, resamples, 0.025, 0.975);
    if (!in.defined) return in;
    in.lower = std::max(in.lower + shift, 0.0);
    in.upper = std::max(in.upper + shift, 0.0);
    return in;
}

}  // namespace

BootstrapResults parametricBootstrap(const NestedScores& scores, const RemlComponents& fitted, double factor, int qstDims,
                                     int resamples, std::uint64_t seed, unsigned threads, bool progress) {
    BootstrapResults r;
    r.method = IntervalMethod::Parametric;
    r.resamples = resamples;
    r.seed = seed;
    if (resamples <= 0) return r;
    const std::size_t a = scores.populations.size(), p = static_cast<std::size_t>(scores.p());
    const RowLayout layout(a, p);
    const Moments observed = moments(scores);
    const PooledMoments& pooled = observed.pooled;
    const bool among = pooled.hasAmong && !fitted.among.empty();
    const Expected expected = expectedSquares(fitted, pooled, &pooled);
    std::vector<Expected> expectedOf;
    for (const NestedMoments& m : observed.populations) expectedOf.push_back(expectedSquares(fitted, m, nullptr));
    // The genetic axes the multivariate QST uses, as the data give them.
    const Eigen g = symmetricEigen(scaled(pooled.family, factor));
    std::vector<std::vector<double>> axes;
    for (int k = 0; among && k < qstDims && k < static_cast<int>(p); ++k) {
        std::vector<double> u(p);
        for (std::size_t i = 0; i < p; ++i) u[i] = g.vectors(static_cast<int>(i), k);
        axes.push_back(std::move(u));
    }

    const MomentSimulator simulator(scores, observed, fitted);
    const std::vector<Row> rows = resampleRows(resamples, threads, progress, [&](std::size_t b) {
        sim::NormalGenerator rng(replicateSeed(seed, b));
        const Moments m = simulator.draw(rng);
        Row row = estimateRow(m, factor, qstDims, layout);
        for (std::size_t i = 0; i < a; ++i) {
            const NestedMoments& obs = observed.populations[i];
            const bool estimable = obs.dfWithin > 0 && obs.dfFamily > 0;
            for (std::size_t c = 0; c < p; ++c) {
                const std::vector<double> v = unit(p, c);
                row[layout.populationH2(i, c)] =
                    estimable ? h2Draw(componentDraw(along(obs, nullptr, v), alongExpected(expectedOf[i], v),
                                                     along(m.populations[i], nullptr, v), obs, nullptr),
                                       factor)
                              : std::nullopt;
            }
        }
        for (std::size_t c = 0; c < p; ++c) {
            const std::vector<double> v = unit(p, c);
            const Squares o = along(pooled, among ? &pooled.msPopulation : nullptr, v);
            const Squares s = along(m.pooled, among ? &m.pooled.msPopulation : nullptr, v);
            const Squares e = alongExpected(expected, v);
            row[layout.h2(c)] = h2Draw(componentDraw(o, e, s, pooled, nullptr), factor);
            if (layout.among) row[layout.scoreQst(c)] = among ? qstDraw(componentDraw(o, e, s, pooled, &pooled), factor) : std::nullopt;
        }
        if (layout.among) {
            row[layout.qst()] = std::nullopt;
            double ratio = 0.0;
            bool defined = !axes.empty();
            for (const std::vector<double>& u : axes) {
                const auto d = componentDraw(along(pooled, &pooled.msPopulation, u), alongExpected(expected, u),
                                             along(m.pooled, &m.pooled.msPopulation, u), pooled, &pooled);
                if (!d || d->family == 0.0) {
                    defined = false;
                    break;
                }
                ratio += d->among / (factor * d->family);
            }
            ratio /= static_cast<double>(std::max<std::size_t>(axes.size(), 1));
            if (defined && ratio + 2.0 != 0.0) row[layout.qst()] = ratio / (ratio + 2.0);
        }
        return row;
    });

    const auto ratioInterval = [&](std::size_t at) {
        return clipped(intervalIfMostResamples(columnOf(rows, at), resamples, 0.025, 0.975), 0.0, 1.0);
    };
    for (std::size_t i = 0; i < a; ++i) {
        r.populationH2.emplace_back();
        for (std::size_t c = 0; c < p; ++c) r.populationH2.back().push_back(ratioInterval(layout.populationH2(i, c)));
    }
    for (std::size_t c = 0; c < p; ++c) {
        r.h2.push_back(ratioInterval(layout.h2(c)));
        if (layout.among) r.scoreQst.push_back(ratioInterval(layout.scoreQst(c)));
    }
    // The eigenvalues of G: the first resamples measure the bias of each at the fit; the second
    // are simulated from the fit with its eigenvalues less that bias, so that they spread as
    // the estimates of an unbiased G would, and their percentiles, moved to centre on the
    // estimate as the first resamples centre, are the interval.
    const Eigen gFit = symmetricEigen(scaled(fitted.family, factor));
    std::vector<double> bias(layout.leading), lessened(gFit.values.size());
    for (std::size_t k = 0; k < lessened.size(); ++k) lessened[k] = std::max(gFit.values[k], 0.0);
    for (std::size_t k = 0; k < layout.leading; ++k) {
        bias[k] = meanOf(columnOf(rows, layout.gValue(k))) - lessened[k];
        lessened[k] = std::max(lessened[k] - bias[k], 0.0);
    }
    RemlComponents unbiased = fitted;
    unbiased.family = scaled(rebuilt(lessened, gFit.vectors), 1.0 / factor);
    const MomentSimulator unbiasedSimulator(scores, observed, unbiased);
    const std::vector<Row> second = resampleRows(resamples, threads, progress, [&](std::size_t b) {
        sim::NormalGenerator rng(replicateSeed(seed, static_cast<std::size_t>(resamples) + b));
        return estimateRow(unbiasedSimulator.draw(rng), factor, 0, layout);
    });
    for (std::size_t k = 0; k < layout.leading; ++k) {
        const std::vector<double> values = columnOf(second, layout.gValue(k));
        const double secondBias = meanOf(values) - lessened[k];
        r.gValues.push_back(shiftedPercentiles(values, resamples, bias[k] - secondBias));
    }
    // The heritabilities along the directions of P^-1 G: the percentiles less their bias.
    Matrix pFitted = fitted.family;
    addScaled(pFitted, fitted.within, 1.0);
    Eigen heritableFit;
    const bool heritable = relativeEigen(scaled(fitted.family, factor), pFitted, heritableFit);
    for (std::size_t k = 0; k < layout.leading; ++k) {
        const std::vector<double> values = columnOf(rows, layout.heritableValue(k));
        r.heritableValues.push_back(heritable ? shiftedPercentiles(values, resamples, heritableFit.values[k] - meanOf(values))
                                              : Interval{});
    }
    r.qst = ratioInterval(layout.qst());
    return r;
}

}  // namespace kervano::mv
