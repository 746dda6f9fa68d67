#pragma once
// What the semilandmark tests share: datasets from configurations, tables from their rows, the
// refusal of a call, and a recording UI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "global/global.h"
#include "morphometry/semilandmarks/semilandmarks.h"
#include "platform/recording_ui.h"

namespace kervano::semilandmarks::testing {

using Points = std::vector<T_Point2>;

// Boxes and progress recorded, for one test.
struct Quiet {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices guard{&ui, &system};
};

// The configurations as individuals 0.1.F.I, `perFamily` to a family.
inline T_MetaPopulation datasetOf(const std::vector<Points>& configurations, int perFamily = 4) {
    T_MetaPopulation d;
    d.Key = "0";
    d.Population.push_back({"0.1", {}});
    for (std::size_t j = 0; j < configurations.size(); ++j) {
        const int f = static_cast<int>(j) / perFamily + 1, i = static_cast<int>(j) % perFamily + 1;
        if (i == 1) d.Population[0].Family.push_back({"0.1." + std::to_string(f), {}});
        d.Population[0].Family.back().Individual.push_back(
            {d.Population[0].Family.back().Key + "." + std::to_string(i), configurations[j]});
    }
    return d;
}

inline std::vector<Points> configurationsOf(const T_MetaPopulation& d) {
    std::vector<Points> out;
    for (const T_Population& p : d.Population)
        for (const T_Family& f : p.Family)
            for (const T_Individual2& i : f.Individual) out.push_back(i.Points);
    return out;
}

// The options of a slide by criterion on `threads` threads (0: every core).
inline SlideOptions options(SlideCriterion criterion, unsigned threads = 0) {
    SlideOptions o;
    o.criterion = criterion;
    o.threads = threads;
    return o;
}

// The slide of dataset (of either dimension) by either criterion gives the same bits on 1, 2 and
// 8 threads.
template <class Dataset>
void expectTheSameForAnyNumberOfThreads(const Dataset& dataset, const CurvesTable& table) {
    for (const SlideCriterion criterion : {SlideCriterion::BendingEnergy, SlideCriterion::Procrustes}) {
        SCOPED_TRACE(criterionName(criterion));
        const auto one = slideSemilandmarks(dataset, table, options(criterion, 1));
        for (const unsigned threads : {2u, 8u}) {
            SCOPED_TRACE(threads);
            const auto many = slideSemilandmarks(dataset, table, options(criterion, threads));
            EXPECT_TRUE(many.dataset == one.dataset);
            EXPECT_EQ(many.summary.iterations, one.summary.iterations);
            EXPECT_EQ(many.summary.lastChange, one.summary.lastChange);
        }
    }
}

// The rows of a closed outline of 4 fixed corners with perSide sliders between each two: corner q
// is landmark 1 + q (perSide + 1), its sliders the landmarks after it.
inline std::string closedOutlineRows(int perSide) {
    const auto corner = [&](int q) { return 1 + (q % 4) * (perSide + 1); };
    std::string rows;
    for (int q = 0; q < 4; ++q)
        for (int m = 0; m < perSide; ++m) {
            const int p = corner(q) + 1 + m;
            rows += std::to_string(m == 0 ? corner(q) : p - 1) + "," + std::to_string(p) + "," +
                    std::to_string(m + 1 == perSide ? corner(q + 1) : p + 1) + "\n";
        }
    return rows;
}

// A table named t.csv from its rows (without the header).
inline CurvesTable tableOf(const std::string& rows) { return readCurvesTable("before,slider,after\n" + rows, "t.csv"); }

// The message of the SemilandmarkError f throws, "" when it throws none.
template <class F>
std::string refusalOf(F&& f) {
    try {
        f();
    } catch (const SemilandmarkError& e) {
        return e.what();
    }
    return "";
}

}  // namespace kervano::semilandmarks::testing
