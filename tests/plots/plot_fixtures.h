#pragma once
// Small results for the plot tests: score datasets and Procrustes fits given specimen by specimen,
// and the items of a figure picked out by kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plots/plots.h"

namespace kervano::plots::test {

// One specimen: its population and family (1-based) and its values.
struct Row {
    int population = 1;
    int family = 1;
    std::vector<double> values;
};

// A dataset "0" with populations 0.P, families 0.P.F and individuals 0.P.F.I numbered in order.
inline T_MetaPhenoPop datasetOf(const std::vector<Row>& rows) {
    T_MetaPhenoPop ds;
    ds.Key = "0";
    for (const Row& r : rows) {
        while (static_cast<int>(ds.PhenoPop.size()) < r.population)
            ds.PhenoPop.push_back({"0." + std::to_string(ds.PhenoPop.size() + 1), {}});
        T_PhenoPop& pop = ds.PhenoPop[static_cast<std::size_t>(r.population - 1)];
        while (static_cast<int>(pop.PhenoFam.size()) < r.family)
            pop.PhenoFam.push_back({pop.Key + "." + std::to_string(pop.PhenoFam.size() + 1), {}});
        T_PhenoFam& fam = pop.PhenoFam[static_cast<std::size_t>(r.family - 1)];
        T_PhenoIndiv2 ind;
        ind.Key = fam.Key + "." + std::to_string(fam.PhenoIndiv.size() + 1);
        for (double v : r.values) ind.Phenotypes.push_back({v});
        fam.PhenoIndiv.push_back(ind);
    }
    return ds;
}

inline Matrix configuration(const std::vector<Point>& points) {
    Matrix m(static_cast<int>(points.size()), 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        m(static_cast<int>(i), 0) = points[i].x;
        m(static_cast<int>(i), 1) = points[i].y;
    }
    return m;
}

// A fit of one population and family: the consensus, each specimen's residual and its warp
// scores.
inline ShapeFit fitOf(const std::vector<Point>& consensus, const std::vector<std::vector<Point>>& residuals,
                      const std::vector<std::vector<double>>& scores) {
    ShapeFit fit;
    fit.consensus = configuration(consensus);
    std::vector<Row> rows;
    T_MorfoFam family;
    for (std::size_t j = 0; j < residuals.size(); ++j) {
        family.MIndiv.push_back({configuration(residuals[j])});
        rows.push_back({1, 1, scores[j]});
    }
    fit.residuals = {T_MorfoPop{{family}}};
    fit.warps = {"RW", "Procrustes units", {0.6, 0.4}, datasetOf(rows)};
    return fit;
}

template <class T>
std::vector<T> itemsOf(const Panel& panel) {
    std::vector<T> out;
    for (const Item& item : panel.items)
        if (const auto* x = std::get_if<T>(&item)) out.push_back(*x);
    return out;
}

inline void expectNear(Point a, Point b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

inline void expectPoints(const std::vector<Point>& got, const std::vector<Point>& expected, double tolerance = 1e-12) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        expectNear(got[i], expected[i], tolerance);
    }
}

}  // namespace kervano::plots::test
