// Resampling curves to points equally spaced by arc length, checked against positions worked out
// by hand, and its refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/semilandmarks/semilandmarks_test_support.h"

namespace kervano::semilandmarks::testing {
namespace {

void expectNear(const Points& got, const Points& want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("landmark " + std::to_string(i + 1));
        EXPECT_NEAR(got[i].x, want[i].x, tolerance);
        EXPECT_NEAR(got[i].y, want[i].y, tolerance);
    }
}

TEST(Resample, PointsAlreadyEquallySpacedStayWhereTheyAre) {
    // Landmarks 2 to 6: an open curve whose segments all have length 1, fixed landmarks 1 and 7
    // beside it; 8 to 14: seven points equally spaced on a circle, a closed curve.
    Points a{{9, 9}, {0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {-4, 3}};
    for (int j = 0; j < 7; ++j) a.push_back({5 + 2 * std::cos(2 * M_PI * j / 7), 2 * std::sin(2 * M_PI * j / 7)});
    Points b = a;
    for (T_Point2& p : b) p = {p.x * 1.5 - 2, p.y * 1.5 + 1};
    std::string closed;
    for (int j = 0; j < 7; ++j)
        closed += std::to_string(8 + (j + 6) % 7) + "," + std::to_string(8 + j) + "," +
                  std::to_string(8 + (j + 1) % 7) + "\n";
    const std::vector<std::pair<std::string, int>> cases{{"2,3,4\n3,4,5\n4,5,6\n", 5}, {closed, 7}};
    for (const auto& [rows, points] : cases) {
        SCOPED_TRACE(rows);
        const ResampledCurves r = resampleCurves(datasetOf({a, b}), tableOf(rows), points, "r.csv");
        expectNear(configurationsOf(r.dataset)[0], a, 1e-13);
        expectNear(configurationsOf(r.dataset)[1], b, 1e-13);
        EXPECT_EQ(r.curves.rows, tableOf(rows).rows);
    }
}

TEST(Resample, PointsGoToTheirArcLengths) {
    // Fixed A, then a curve (0,0) - (3,0) - (3,4) of length 7 with one slider, then fixed B.
    const Points before{{10, 10}, {0, 0}, {3, 0}, {3, 4}, {-5, -5}};
    const ResampledCurves eight = resampleCurves(datasetOf({before}), tableOf("2,3,4\n"), 8, "out.curves.csv");
    // Arc lengths 0, 1, ..., 7; the new points where the slider stood, the other landmarks after them.
    expectNear(configurationsOf(eight.dataset)[0],
               {{10, 10}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {-5, -5}}, 1e-15);
    EXPECT_EQ(eight.curves.file, "out.curves.csv");
    EXPECT_EQ(curvesTableText(eight.curves), "before,slider,after\n2,3,4\n3,4,5\n4,5,6\n5,6,7\n6,7,8\n7,8,9\n");
    EXPECT_EQ(eight.curves.rows.front().line, 2);
    EXPECT_EQ(eight.curves.rows.back().line, 7);
    // Three points: the middle one half way, at 3.5.
    expectNear(configurationsOf(resampleCurves(datasetOf({before}), tableOf("2,3,4\n"), 3, "").dataset)[0],
               {{10, 10}, {0, 0}, {3, 0.5}, {3, 4}, {-5, -5}}, 1e-15);

    // A closed square of side 2 from (0,0), its centre fixed after it: every unit of the perimeter.
    const Points square{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}};
    const ResampledCurves closed = resampleCurves(datasetOf({square}), tableOf("4,1,2\n1,2,3\n2,3,4\n3,4,1\n"), 8, "");
    expectNear(configurationsOf(closed.dataset)[0],
               {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}}, 1e-15);
    EXPECT_EQ(curvesTableText(closed.curves),
              "before,slider,after\n8,1,2\n1,2,3\n2,3,4\n3,4,5\n4,5,6\n5,6,7\n6,7,8\n7,8,1\n");
    EXPECT_EQ(curvesOf(closed.curves).at(0).closed, true);
}

TEST(Resample, EverySpecimenGetsTheSameCount) {
    // Two curves sharing the fixed landmark 3, their points spaced differently in each specimen.
    const Points a{{0, 0}, {0.2, 0.1}, {1, 0}, {1.9, 0.4}, {2, 2}};
    const Points b{{0, 0}, {0.8, 0.3}, {1, 0}, {1.1, 1.2}, {2, 2}};
    const ResampledCurves r = resampleCurves(datasetOf({a, b}), tableOf("1,2,3\n3,4,5\n"), 6, "");
    for (const Points& p : configurationsOf(r.dataset)) EXPECT_EQ(p.size(), 1u + 4u + 1u + 4u + 1u);
    EXPECT_EQ(curvesTableText(r.curves),
              "before,slider,after\n1,2,3\n2,3,4\n3,4,5\n4,5,6\n6,7,8\n7,8,9\n8,9,10\n9,10,11\n");
    // Each specimen's new points lie on its own polyline at fifths of its length.
    const Points got = configurationsOf(r.dataset)[1];
    const double first = std::hypot(0.8, 0.3), second = std::hypot(0.2, 0.3), length = first + second;
    for (int j = 1; j <= 4; ++j) {
        const double s = length * j / 5;
        const T_Point2 want = s <= first ? T_Point2{0.8 * s / first, 0.3 * s / first}
                                         : T_Point2{0.8 + 0.2 * (s - first) / second, 0.3 - 0.3 * (s - first) / second};
        EXPECT_NEAR(got[static_cast<std::size_t>(j)].x, want.x, 1e-15);
        EXPECT_NEAR(got[static_cast<std::size_t>(j)].y, want.y, 1e-15);
    }
    // The keys stay.
    EXPECT_EQ(r.dataset.Population[0].Family[0].Individual[1].Key, "0.1.1.2");
}

TEST(Resample, RefusalsSayWhy) {
    const Points a{{0, 0}, {1, 0}, {2, 0}, {3, 1}};
    const T_MetaPopulation d = datasetOf({a, a});
    EXPECT_EQ(refusalOf([&] { resampleCurves(d, tableOf("1,2,3\n"), 2, ""); }),
              "resampling needs at least 3 points a curve, not 2");
    // A table for other data: the row that does not fit.
    EXPECT_EQ(refusalOf([&] { resampleCurves(d, tableOf("1,2,3\n3,4,5\n"), 5, ""); }),
              "t.csv:3: landmark 5 is beyond the 4 landmarks of the data; check that the table belongs to these data");
    // Specimens whose curves do not have the same points.
    EXPECT_EQ(refusalOf([&] {
                  resampleCurves(datasetOf({a, {{0, 0}, {1, 0}, {2, 0}}}), tableOf("1,2,3\n"), 5, "");
              }),
              "specimen 1.1.2 has 3 landmarks where specimen 1.1.1 has 4; every specimen needs the same landmarks and "
              "curve points");
    EXPECT_EQ(refusalOf([&] { resampleCurves(T_MetaPopulation{}, tableOf("1,2,3\n"), 5, ""); }),
              "the landmark dataset has no configurations");
    // The end of a curve that slides elsewhere would be lost.
    EXPECT_EQ(
        refusalOf([&] { resampleCurves(d, tableOf("1,2,3\n2,4,3\n"), 5, ""); }),
        "t.csv:3: landmark 2 ends the curve that starts on this line but slides on another; resampling keeps the "
        "ends of a curve where they are: list each curve's rows in order along it, from one fixed end to the other");
    // A curve of length 0 in one specimen.
    EXPECT_EQ(refusalOf([&] {
                  resampleCurves(datasetOf({a, {{0, 0}, {1, 1}, {1, 1}, {1, 1}}}), tableOf("2,3,4\n"), 5, "");
              }),
              "t.csv:2: in specimen 1.1.2 the curve that starts on this line has length 0: all its points coincide; "
              "check its points");
    // Beyond the landmarks a configuration holds.
    EXPECT_EQ(refusalOf([&] { resampleCurves(d, tableOf("1,2,3\n"), 40000, ""); }),
              "resampled to 40000 points a curve, a configuration would have more than 32 767 landmarks; resample to "
              "fewer points");
}

}  // namespace
}  // namespace kervano::semilandmarks::testing
