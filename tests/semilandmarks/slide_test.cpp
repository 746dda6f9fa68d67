// The sliding of a whole dataset: what it leaves alone, what it lowers, its result for any number
// of threads, its summary, its progress and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "morphometry/shape/shape.h"
#include "tests/semilandmarks/semilandmarks_test_support.h"

namespace kervano::semilandmarks::testing {
namespace {

// A closed outline of 4 fixed corners with `perSide` sliders between each two, and 3 fixed
// landmarks inside; n specimens, each a smooth random bend of it with its sliders moved along the
// outline and a little off it, then turned, scaled and moved.
struct Sample {
    T_MetaPopulation dataset;
    CurvesTable table;
};

Sample sample(int n, int perSide, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Sample s{{}, tableOf(closedOutlineRows(perSide))};
    std::vector<Points> configurations;
    for (int j = 0; j < n; ++j) {
        const double a = 0.05 * u(gen), b = 0.05 * u(gen), phase = M_PI * u(gen);
        const auto at = [&](double t) {
            const double r = (1 + 0.2 * std::sin(3 * t)) * (1 + a * std::cos(2 * t + phase) + b * std::sin(3 * t));
            return T_Point2{r * std::cos(t), 0.7 * r * std::sin(t)};
        };
        Points p;
        for (int q = 0; q < 4; ++q) {
            p.push_back(at(q * M_PI / 2));
            for (int m = 0; m < perSide; ++m) {
                T_Point2 v = at((q + (m + 1 + 0.35 * u(gen)) / (perSide + 1)) * M_PI / 2);
                p.push_back({v.x + 0.005 * u(gen), v.y + 0.005 * u(gen)});
            }
        }
        for (const T_Point2 inside : {T_Point2{0.2, 0.1}, T_Point2{-0.3, 0.05}, T_Point2{0.0, -0.25}})
            p.push_back({inside.x + 0.02 * u(gen), inside.y + 0.02 * u(gen)});
        const double theta = M_PI * u(gen), size = 2 + u(gen), tx = 10 * u(gen), ty = 10 * u(gen);
        for (T_Point2& v : p)
            v = {size * (std::cos(theta) * v.x - std::sin(theta) * v.y) + tx,
                 size * (std::sin(theta) * v.x + std::cos(theta) * v.y) + ty};
        configurations.push_back(p);
    }
    s.dataset = datasetOf(configurations, 5);
    s.dataset.File = "outlines.txt";
    return s;
}

// The Procrustes sum of squares of the fit the relative warps make of d.
double procrustesSumOfSquares(const T_MetaPopulation& d) {
    std::vector<T_MorfoPop> aligned;
    i16 iterations = 0;
    const Matrix c = GLSF(d, aligned, iterations, true);
    double ss = 0.0;
    for (const T_MorfoPop& p : aligned)
        for (const T_MorfoFam& f : p.MFam)
            for (const T_MorfoIndiv& i : f.MIndiv)
                for (int r = 0; r < c.rows(); ++r)
                    ss += std::pow(i.Matrixpoints(r, 0) - c(r, 0), 2) + std::pow(i.Matrixpoints(r, 1) - c(r, 1), 2);
    return ss;
}

TEST(Slide, NothingSlidesWhenEverySpecimenIsTheConsensus) {
    Quiet quiet;
    // One shape, turned, scaled and moved: the consensus is that shape, and it slides nowhere.
    const Sample one = sample(1, 4, 7);
    std::vector<Points> copies;
    for (int j = 0; j < 6; ++j) {
        Points p = configurationsOf(one.dataset)[0];
        for (T_Point2& v : p)
            v = {(1 + 0.1 * j) * (v.x * std::cos(j) - v.y * std::sin(j)) + j,
                 (1 + 0.1 * j) * (v.x * std::sin(j) + v.y * std::cos(j))};
        copies.push_back(p);
    }
    const T_MetaPopulation d = datasetOf(copies);
    std::vector<T_MorfoPop> aligned;
    i16 iterations = 0;
    GLSF(d, aligned, iterations, false);
    for (const SlideCriterion criterion : {SlideCriterion::BendingEnergy, SlideCriterion::Procrustes}) {
        SCOPED_TRACE(criterionName(criterion));
        const SlidDataset slid = slideSemilandmarks(d, one.table, options(criterion));
        EXPECT_EQ(slid.summary.iterations, 1);
        EXPECT_TRUE(slid.summary.converged);
        const std::vector<Points> got = configurationsOf(slid.dataset);
        for (std::size_t j = 0; j < got.size(); ++j)
            for (std::size_t i = 0; i < got[j].size(); ++i) {
                const Matrix& want = aligned[0].MFam[j / 4].MIndiv[j % 4].Matrixpoints;
                EXPECT_NEAR(got[j][i].x, want(static_cast<int>(i), 0), 1e-12);
                EXPECT_NEAR(got[j][i].y, want(static_cast<int>(i), 1), 1e-12);
            }
    }
}

TEST(Slide, ProcrustesSlidingLowersTheProcrustesSumOfSquares) {
    Quiet quiet;
    const Sample s = sample(30, 6, 11);
    const double before = procrustesSumOfSquares(s.dataset);
    const SlidDataset slid = slideSemilandmarks(s.dataset, s.table, options(SlideCriterion::Procrustes));
    const double after = procrustesSumOfSquares(slid.dataset);
    EXPECT_LT(after, 0.9 * before) << before << " " << after;
    // The bending energy slides too, the spacing along the outline no longer counting.
    EXPECT_LT(procrustesSumOfSquares(slideSemilandmarks(s.dataset, s.table).dataset), before);
}

TEST(Slide, TheSameResultToTheBitForAnyNumberOfThreads) {
    Quiet quiet;
    // 40 sliders: the spline solved for in two blocks of columns.
    const Sample s = sample(37, 10, 23);
    expectTheSameForAnyNumberOfThreads(s.dataset, s.table);
}

TEST(Slide, TheResultIsALandmarkDatasetWithItsSummary) {
    Quiet quiet;
    const Sample s = sample(25, 5, 5);
    SlideOptions scaled;
    scaled.scale = true;
    const SlidDataset slid = slideSemilandmarks(s.dataset, s.table, scaled);
    // The keys, names and counts of the input; the configurations fitted, at unit centroid size.
    ASSERT_EQ(slid.dataset.Population.size(), s.dataset.Population.size());
    EXPECT_EQ(slid.dataset.File, "outlines.txt");
    EXPECT_EQ(slid.dataset.Key, "0");
    for (std::size_t f = 0; f < s.dataset.Population[0].Family.size(); ++f) {
        const T_Family& in = s.dataset.Population[0].Family[f];
        const T_Family& out = slid.dataset.Population[0].Family[f];
        EXPECT_EQ(out.Key, in.Key);
        ASSERT_EQ(out.Individual.size(), in.Individual.size());
        for (std::size_t i = 0; i < in.Individual.size(); ++i) {
            EXPECT_EQ(out.Individual[i].Key, in.Individual[i].Key);
            ASSERT_EQ(out.Individual[i].Points.size(), 27u);
            double cx = 0, cy = 0, size = 0;
            for (const T_Point2& p : out.Individual[i].Points) cx += p.x / 27, cy += p.y / 27;
            for (const T_Point2& p : out.Individual[i].Points) size += std::pow(p.x - cx, 2) + std::pow(p.y - cy, 2);
            EXPECT_NEAR(size, 1.0, 1e-12);
        }
    }
    EXPECT_EQ(slid.summary.landmarks, 27);
    EXPECT_EQ(slid.summary.sliders, 20);
    EXPECT_EQ(slid.summary.criterion, SlideCriterion::BendingEnergy);
    EXPECT_EQ(slid.summary.shapeDimensions(), 2 * 27 - 4 - 20);
    EXPECT_GE(slid.summary.iterations, 2);
    EXPECT_LE(slid.summary.iterations, kMaxSlideIterations);
    EXPECT_EQ(slid.summary.converged, slid.summary.lastChange < kSlideTolerance);
    if (!slid.summary.converged) {
        EXPECT_EQ(slid.summary.iterations, kMaxSlideIterations);
    }
    // Every analysis of landmarks takes it as it is.
    T_MetaPhenoPop scores;
    std::vector<T_MorfoPop> configurations;
    std::vector<double> singularValues;
    Matrix loadings, reference;
    EXPECT_TRUE(
        CalculateRelativeWarps(true, 1.0, slid.dataset, configurations, scores, singularValues, loadings, reference));
}

TEST(Slide, TheSummaryInAReport) {
    SlideSummary s;
    s.landmarks = 30;
    s.sliders = 23;
    s.iterations = 10;
    EXPECT_EQ(describeSlide(s),
              "23 of 30 landmarks slid by bending energy in 10 iterations, the most there are; the shape space has 33 "
              "dimensions (2k - 4 = 56, one fewer per slider)");
    s.criterion = SlideCriterion::Procrustes;
    s.iterations = 1;
    s.converged = true;
    EXPECT_EQ(describeSlide(s),
              "23 of 30 landmarks slid by Procrustes distance in 1 iteration; the shape space has 33 dimensions "
              "(2k - 4 = 56, one fewer per slider)");
}

// Progress as the task goes: "Sliding semilandmarks" steps, then its end.
class ProgressLog : public RecordingUi {
public:
    void progress(const std::string& task, long done, long total) override {
        if (task == "Sliding semilandmarks") steps.push_back({done, total});
    }
    std::vector<std::pair<long, long>> steps;
};

TEST(Slide, ProgressOnTheCallingThreadThenItsEnd) {
    ProgressLog ui;
    ScopedServices guard(&ui, nullptr);
    const Sample s = sample(12, 3, 3);
    const SlidDataset slid = slideSemilandmarks(s.dataset, s.table, options(SlideCriterion::BendingEnergy, 4));
    ASSERT_GE(ui.steps.size(), 2u);
    EXPECT_EQ(ui.steps.back(), (std::pair<long, long>{-1, 0}));
    // The end of the last iteration among the steps, of ten iterations of 12 specimens at most.
    const std::pair<long, long> last{12L * slid.summary.iterations, 120L};
    EXPECT_NE(std::find(ui.steps.begin(), ui.steps.end(), last), ui.steps.end());
    // A refusal ends the task too.
    ui.steps.clear();
    EXPECT_THROW(slideSemilandmarks(datasetOf({configurationsOf(s.dataset)[0], Points(3)}), s.table),
                 SemilandmarkError);
    EXPECT_TRUE(ui.steps.empty() || ui.steps.back() == (std::pair<long, long>{-1, 0}));
}

TEST(Slide, RefusalsSayWhy) {
    Quiet quiet;
    const Sample s = sample(6, 3, 9);
    const auto refusal = [](const T_MetaPopulation& d, const CurvesTable& t,
                            SlideCriterion c = SlideCriterion::BendingEnergy) {
        return refusalOf([&] { slideSemilandmarks(d, t, options(c)); });
    };
    EXPECT_EQ(refusal(s.dataset, tableOf("")), "t.csv: no landmark slides; the table names no slider");
    EXPECT_EQ(
        refusal(s.dataset, tableOf("1,2,3\n2,3,40\n")),
        "t.csv:3: landmark 40 is beyond the 19 landmarks of the data; check that the table belongs to these data");
    EXPECT_EQ(refusal(T_MetaPopulation{}, s.table), "the landmark dataset has no configurations");
    std::vector<Points> configurations = configurationsOf(s.dataset);
    configurations[3].pop_back();
    EXPECT_EQ(
        refusal(datasetOf(configurations), s.table),
        "specimen 1.1.4 has 18 landmarks where specimen 1.1.1 has 19; every specimen needs the same landmarks and "
        "curve points");
    // Every landmark of four sliding: no shape is left.
    const Points square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(refusal(datasetOf({square, square}), tableOf("4,1,2\n1,2,3\n2,3,4\n3,4,1\n")),
              "t.csv: 4 of 4 landmarks slide, which leaves the shape space no dimension (2k - 4 - 4 = 0); fix more "
              "landmarks");
    // A specimen whose slider has its neighbours in one place: its row and the specimen.
    configurations = configurationsOf(s.dataset);
    configurations[1][8] = configurations[1][6];
    for (const SlideCriterion c : {SlideCriterion::BendingEnergy, SlideCriterion::Procrustes})
        EXPECT_EQ(
            refusal(datasetOf(configurations), s.table, c),
            "t.csv:7: in specimen 1.1.2 the neighbours of landmark 8 (landmarks 7 and 9) coincide, which leaves it "
            "no direction to slide in; check them");
    // Landmarks that coincide in every specimen have no thin-plate spline; the Procrustes
    // distance needs none.
    configurations = configurationsOf(s.dataset);
    for (Points& p : configurations) p[17] = p[16];
    EXPECT_EQ(
        refusal(datasetOf(configurations), s.table),
        "landmarks 17 and 18 coincide in the consensus, and the bending energy needs distinct points; leave one of "
        "them out (a curve that starts at a fixed landmark need not repeat it)");
    EXPECT_EQ(refusal(datasetOf(configurations), s.table, SlideCriterion::Procrustes), "");
    // All landmarks on one line.
    Points line;
    for (int i = 0; i < 19; ++i) line.push_back({1.0 * i, 2.0 * i});
    EXPECT_EQ(refusal(datasetOf({line, line}), s.table),
              "the consensus has no thin-plate spline (its landmarks lie on a line), so no bending energy to slide by; "
              "slide by Procrustes distance");
}

}  // namespace
}  // namespace kervano::semilandmarks::testing
