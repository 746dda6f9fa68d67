#pragma once
// Datasets for the Procrustes ANOVA tests, laid out as populations, families and specimens, and a
// reference table computed from the definitions, on its own: every specimen carries its keys at
// every level, the means are taken per key, the sums of squares summed over specimens.
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "global/records.h"
#include "morphometry/procanova/procanova.h"
#include "morphometry/shape/shape.h"
#include "tests/anova/anova_test_support.h"
#include "tests/shape/shape_test_support.h"

namespace kervano::procanova_test {

using shape_test::baseShape;  // an irregular base shape of k landmarks of about unit size
using shape_test::Fixture;    // boxes recorded, fixed folders and clock, for one test
using testing::childKey;

using Config = std::vector<T_Point2>;
using Layout = std::vector<std::vector<std::vector<Config>>>;  // [population][family][specimen]

inline T_MetaPopulation datasetOf(const Layout& layout) {
    T_MetaPopulation d;
    d.Key = "0";
    for (std::size_t p = 0; p < layout.size(); ++p) {
        T_Population pop;
        pop.Key = childKey("0", p + 1);
        for (std::size_t f = 0; f < layout[p].size(); ++f) {
            T_Family fam;
            fam.Key = childKey(pop.Key, f + 1);
            for (std::size_t i = 0; i < layout[p][f].size(); ++i)
                fam.Individual.push_back({childKey(fam.Key, i + 1), layout[p][f][i]});
            pop.Family.push_back(std::move(fam));
        }
        d.Population.push_back(std::move(pop));
    }
    return d;
}

// The standard deviations of one level's effects: on every landmark coordinate (shape) and on the
// logarithm of size.
struct Spread {
    double shape = 0.0;
    double size = 0.0;
};
struct Effects {
    Spread population, family, within;
};

// A dataset of familySizes[p][f] specimens per family: the base shape plus independent normal
// effects of every level (a vector of 2k per population, per family, per specimen), each specimen
// then scaled by exp(its size effects) times 10, turned by a random angle and moved.
inline Layout simulated(const std::vector<std::vector<int>>& familySizes, int k, const Effects& e, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const Config base = baseShape(k);
    auto effect = [&](const Spread& s, std::vector<double>& shape, double& size) {
        shape.resize(2 * static_cast<std::size_t>(k));
        for (double& v : shape) v = s.shape * normal(gen);
        size = s.size * normal(gen);
    };
    Layout out;
    std::vector<double> pop, fam, ind;
    double popSize = 0, famSize = 0, indSize = 0;
    for (const std::vector<int>& families : familySizes) {
        effect(e.population, pop, popSize);
        out.emplace_back();
        for (int n : families) {
            effect(e.family, fam, famSize);
            out.back().emplace_back();
            for (int i = 0; i < n; ++i) {
                effect(e.within, ind, indSize);
                const double scale = 10.0 * std::exp(popSize + famSize + indSize);
                const double angle = 2 * M_PI * uniform(gen), c = std::cos(angle), s = std::sin(angle);
                const double tx = 100 * uniform(gen), ty = 100 * uniform(gen);
                Config config;
                for (int l = 0; l < k; ++l) {
                    const std::size_t x = 2 * static_cast<std::size_t>(l), y = x + 1;
                    const double px = base[static_cast<std::size_t>(l)].x + pop[x] + fam[x] + ind[x];
                    const double py = base[static_cast<std::size_t>(l)].y + pop[y] + fam[y] + ind[y];
                    config.push_back({scale * (c * px - s * py) + tx, scale * (s * px + c * py) + ty});
                }
                out.back().back().push_back(config);
            }
        }
    }
    return out;
}

// familySizes of P populations of F families of n.
inline std::vector<std::vector<int>> balanced(int P, int F, int n) {
    return std::vector<std::vector<int>>(static_cast<std::size_t>(P), std::vector<int>(static_cast<std::size_t>(F), n));
}

// Every specimen's aligned coordinates (x0, y0, x1, ...) in dataset order, by the fit itself.
inline std::vector<std::vector<double>> alignedCoordinates(const T_MetaPopulation& d, bool scale) {
    std::vector<T_MorfoPop> configurations;
    i16 iterations = 0;
    GLSF(d, configurations, iterations, scale);
    std::vector<std::vector<double>> out;
    for (const Matrix* m : shape_test::inOrder(configurations)) out.push_back(m->data());
    return out;
}

// Each specimen's centroid size as loaded: sqrt of the summed squared distances from the centroid.
inline std::vector<std::vector<double>> centroidSizes(const T_MetaPopulation& d) {
    std::vector<std::vector<double>> out;
    for (const T_Population& p : d.Population)
        for (const T_Family& f : p.Family)
            for (const T_Individual2& i : f.Individual) {
                double cx = 0, cy = 0;
                for (const T_Point2& q : i.Points) cx += q.x, cy += q.y;
                cx /= static_cast<double>(i.Points.size());
                cy /= static_cast<double>(i.Points.size());
                double s = 0;
                for (const T_Point2& q : i.Points) s += (q.x - cx) * (q.x - cx) + (q.y - cy) * (q.y - cy);
                out.push_back({std::sqrt(s)});
            }
    return out;
}

// The keys of every specimen in dataset order at the population and family levels, and, with
// labels, at the individual level (family key + label).
inline std::vector<std::vector<std::string>> keysOf(const T_MetaPopulation& d, const std::vector<std::string>& labels = {}) {
    std::vector<std::vector<std::string>> keys(labels.empty() ? 2 : 3);
    std::size_t s = 0;
    for (const T_Population& p : d.Population)
        for (const T_Family& f : p.Family)
            for (std::size_t i = 0; i < f.Individual.size(); ++i, ++s) {
                keys[0].push_back(p.Key);
                keys[1].push_back(f.Key);
                if (!labels.empty()) keys[2].push_back(f.Key + "/" + labels[s]);
            }
    return keys;
}

// The table by its definitions: SS of level l = sum over specimens of |mean of its level-l unit -
// mean of its level-(l-1) unit|^2 (the grand mean above the populations); the residual SS = sum
// over specimens of |y - mean of its finest unit|^2; df = units of the level - units above.
struct ReferenceTable {
    std::vector<double> SS;  // the levels, then the residual
    std::vector<double> df;
    double total = 0.0;
    std::optional<double> F(std::size_t l) const {
        if (df[l] == 0 || df[l + 1] == 0 || SS[l + 1] == 0) return std::nullopt;
        return (SS[l] / df[l]) / (SS[l + 1] / df[l + 1]);
    }
};

inline ReferenceTable referenceTable(const std::vector<std::vector<double>>& y, const std::vector<std::vector<std::string>>& keys) {
    const std::size_t n = y.size(), c = y[0].size(), L = keys.size();
    auto meansOf = [&](const std::vector<std::string>* level) {
        std::map<std::string, std::pair<std::vector<double>, double>> sums;
        for (std::size_t s = 0; s < n; ++s) {
            auto& [sum, count] = sums[level ? (*level)[s] : std::string("all")];
            sum.resize(c, 0.0);
            for (std::size_t j = 0; j < c; ++j) sum[j] += y[s][j];
            count += 1;
        }
        std::map<std::string, std::vector<double>> means;
        for (auto& [key, sc] : sums) {
            std::vector<double> m = sc.first;
            for (double& v : m) v /= sc.second;
            means[key] = m;
        }
        return means;
    };
    auto distance2 = [&](const std::vector<double>& a, const std::vector<double>& b) {
        double s = 0;
        for (std::size_t j = 0; j < c; ++j) s += (a[j] - b[j]) * (a[j] - b[j]);
        return s;
    };
    std::vector<std::map<std::string, std::vector<double>>> means;
    const auto grand = meansOf(nullptr).at("all");
    for (std::size_t l = 0; l < L; ++l) means.push_back(meansOf(&keys[l]));
    ReferenceTable t;
    for (std::size_t l = 0; l < L; ++l) {
        double ss = 0;
        for (std::size_t s = 0; s < n; ++s)
            ss += distance2(means[l].at(keys[l][s]), l == 0 ? grand : means[l - 1].at(keys[l - 1][s]));
        t.SS.push_back(ss);
        t.df.push_back(static_cast<double>(means[l].size()) - (l == 0 ? 1.0 : static_cast<double>(means[l - 1].size())));
    }
    double res = 0;
    for (std::size_t s = 0; s < n; ++s) {
        res += distance2(y[s], means[L - 1].at(keys[L - 1][s]));
        t.total += distance2(y[s], grand);
    }
    t.SS.push_back(res);
    t.df.push_back(static_cast<double>(n) - static_cast<double>(means[L - 1].size()));
    return t;
}

// Two populations of two families of two individuals, each measured twice; the individuals are
// squares turned on a corner, so that every centroid size is an exact whole number c and the shape
// does not vary. Specimens of family 1.1 come out of order (A, B, A, B).
// Centroid sizes in dataset order, with the individual each measures:
//   family 1.1: 10 A, 14 B, 12 A, 14 B; 1.2: 20 A, 22 A, 16 B, 18 B;
//   family 2.1: 30 A, 30 A, 26 B, 28 B; 2.2: 24 A, 26 A, 34 B, 32 B.
inline Config diamond(double c, double at = 0) { return {{at + c / 2, 0}, {at, c / 2}, {at - c / 2, 0}, {at, -c / 2}}; }

struct HandDesign {
    T_MetaPopulation dataset;
    std::vector<std::string> labels;
};

inline HandDesign handDesign() {
    const std::vector<std::vector<std::vector<double>>> sizes = {{{10, 14, 12, 14}, {20, 22, 16, 18}},
                                                                 {{30, 30, 26, 28}, {24, 26, 34, 32}}};
    const std::vector<std::vector<std::vector<std::string>>> labels = {{{"A", "B", "A", "B"}, {"A", "A", "B", "B"}},
                                                                       {{"A", "A", "B", "B"}, {"A", "A", "B", "B"}}};
    Layout layout;
    HandDesign h;
    double at = 0;
    for (std::size_t p = 0; p < 2; ++p) {
        layout.emplace_back();
        for (std::size_t f = 0; f < 2; ++f) {
            layout.back().emplace_back();
            for (std::size_t i = 0; i < 4; ++i) {
                layout.back().back().push_back(diamond(sizes[p][f][i], at += 8));
                h.labels.push_back(labels[p][f][i]);
            }
        }
    }
    h.dataset = datasetOf(layout);
    return h;
}

// Every number of a table is finite (nothing is NaN or infinite, whatever is missing).
inline bool allFinite(const ProcAnovaTable& t) {
    auto ok = [](const std::optional<double>& x) { return !x || std::isfinite(*x); };
    for (const ProcAnovaLine& l : t.lines)
        if (!std::isfinite(l.SS) || !ok(l.MS) || !ok(l.F) || !ok(l.pGoodall) || !ok(l.pPermutation) || !ok(l.Z) ||
            !ok(l.component) || !ok(l.share))
            return false;
    for (const PermutationTest& p : t.tests) {
        if (!std::isfinite(p.observed) || !std::isfinite(p.p) || !ok(p.Z)) return false;
        for (double f : p.nullF)
            if (!std::isfinite(f)) return false;
    }
    return std::isfinite(t.totalSS);
}

}  // namespace kervano::procanova_test
