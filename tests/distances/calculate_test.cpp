/*
 * Checks the distance matrix, centroid and centroid size of landmark sets, first on figures worked
 * out by hand and then through relations that hold for any shape. The single functions are called
 * directly for one individual, while CalculateDistancesAndCentroidSize walks a whole dataset and
 * returns one record per individual. The last tests fix how failures travel: the matrix and the
 * dataset walk throw RuntimeError, whereas the centroid and its size return false and leave a
 * defined value in their output argument.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "morphometry/distances/distances.h"
#include "tests/distances/landmarks.h"

namespace kervano {
namespace {

using test_support::dataset;
using test_support::individual;
using test_support::triangle;

TEST(Distances, TriangleByHand) {
    const T_Individual2 t = triangle();
    const Matrix D = dblDistancesMatrix(t);
    ASSERT_EQ(D.rows(), 3);
    ASSERT_EQ(D.cols(), 3);
    // The squared sums 9, 16 and 25 have exact roots, so the entries can be compared without a
    // tolerance.
    const double expected[3][3] = {{0, 3, 4}, {3, 0, 5}, {4, 5, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(D(i, j), expected[i][j]) << i << "," << j;

    // The start values lie outside the expected result, so an output that was not written would
    // show.
    T_Point2 c{-1, -1};
    ASSERT_TRUE(blnCentroid(t, c));
    EXPECT_EQ(c.x, 1.0);
    // 4/3 has no exact binary form, unlike the x mean 3/3 = 1, hence the comparison within a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(c.y, 4.0 / 3.0);

    double s = -1;
    ASSERT_TRUE(blnCentroidSize(t, c, s));
    // The squared distances to (1, 4/3) are 25/9, 52/9 and 73/9; they add up to 150/9 = 50/3, and
    // the size is the root of that sum, not of its mean.
    EXPECT_NEAR(s, std::sqrt(50.0 / 3.0), 1e-14);
    EXPECT_NEAR(s, 4.0825, 5e-5);
}

TEST(Distances, RecordsFollowTheDatasetOrder) {
    T_MetaPopulation sel;
    sel.Key = "0";
    // The second population holds family 7 and individual 5, so the labels must come from the keys
    // and not from counting positions.
    sel.Population = {
        {"0.1", {{"0.1.1", {individual("0.1.1.1", {{0, 0}, {1, 0}}), individual("0.1.1.2", {{0, 0}, {2, 0}})}}}},
        {"0.2", {{"0.2.7", {individual("0.2.7.5", {{0, 0}, {0, 3}, {4, 0}})}}}},
    };
    const auto results = CalculateDistancesAndCentroidSize(sel);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].Label, "0.1.1.1");
    EXPECT_EQ(results[1].Label, "0.1.1.2");
    EXPECT_EQ(results[2].Label, "0.2.7.5");
    // Each record has its own k x k matrix.
    EXPECT_EQ(results[0].Distances.rows(), 2);
    EXPECT_EQ(results[0].Distances(0, 1), 1.0);
    EXPECT_EQ(results[1].Distances(1, 0), 2.0);
    EXPECT_EQ(results[2].Distances.rows(), 3);
    EXPECT_EQ(results[2].Distances(1, 2), 5.0);
    // Two landmarks d apart: centroid halfway, size d / sqrt(2).
    EXPECT_EQ(results[1].Centroid, (T_Point2{1, 0}));
    // Both landmarks lie 1 from the centroid (1, 0), so the sum is 2 and the size sqrt(2), which
    // equals 2 / sqrt(2).
    EXPECT_NEAR(results[1].CentroidSize, std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(results[2].CentroidSize, std::sqrt(50.0 / 3.0), 1e-14);
}

TEST(Distances, SingleLandmark) {
    const auto results = CalculateDistancesAndCentroidSize(dataset({individual("0.1.1.1", {{2.5, -7}})}));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].Distances.rows(), 1);
    ASSERT_EQ(results[0].Distances.cols(), 1);
    // One landmark is valid input: it gives a 1 x 1 matrix holding zero, its own position as
    // centroid, and size 0.
    EXPECT_EQ(results[0].Distances(0, 0), 0.0);
    EXPECT_EQ(results[0].Centroid, (T_Point2{2.5, -7}));
    EXPECT_EQ(results[0].CentroidSize, 0.0);
}

// A quadrilateral with no symmetry, to move and scale.
T_Individual2 irregular() { return individual("0.3.1.4", {{1.5, 2.25}, {-4, 0.5}, {3.75, -6}, {0.125, 9}, {-2, -2.5}}); }

TEST(Distances, TranslationAndScale) {
    const T_Individual2 base = irregular();
    // The element is copied out, because the vector it belongs to ends with this statement.
    const auto ref = CalculateDistancesAndCentroidSize(dataset({base}))[0];

    struct Case { double s, dx, dy; };
    for (const Case c : {Case{1, 7.5, -3.25}, Case{2.5, 0, 0}, Case{0.01, -100, 40}}) {
        SCOPED_TRACE(::testing::Message() << "s=" << c.s << " dx=" << c.dx << " dy=" << c.dy);
        T_Individual2 moved = base;
        for (T_Point2& p : moved.Points) p = {p.x * c.s + c.dx, p.y * c.s + c.dy};
        const auto got = CalculateDistancesAndCentroidSize(dataset({moved}))[0];
        // A shift cancels out of differences and a scale multiplies them, so distances grow by s
        // alone. irregular() lists five points, hence the 5. The 1 in the tolerance keeps it above
        // zero on the diagonal, where the reference distance is 0.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                EXPECT_NEAR(got.Distances(i, j), c.s * ref.Distances(i, j), 1e-12 * (1 + ref.Distances(i, j)));
        EXPECT_NEAR(got.CentroidSize, c.s * ref.CentroidSize, 1e-12 * ref.CentroidSize);
        EXPECT_NEAR(got.Centroid.x, c.s * ref.Centroid.x + c.dx, 1e-12);
        EXPECT_NEAR(got.Centroid.y, c.s * ref.Centroid.y + c.dy, 1e-12);
    }
}

TEST(Distances, CentroidSizeAgreesWithPairwiseDistances) {
    // sum over landmarks of |p - c|^2 = (1/k) * sum over pairs of d^2.
    const auto r = CalculateDistancesAndCentroidSize(dataset({irregular()}))[0];
    double pairs = 0;
    // j starts at i + 1 so that a pair is counted once. For the 3-4-5 triangle the same sum is 9 +
    // 16 + 25 = 50, and 50 / 3 is its squared size.
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j) pairs += r.Distances(i, j) * r.Distances(i, j);
    EXPECT_NEAR(r.CentroidSize * r.CentroidSize, pairs / 5, 1e-11);
    // Symmetric, zero diagonal.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.Distances(i, i), 0.0);
        for (int j = 0; j < 5; ++j) EXPECT_EQ(r.Distances(i, j), r.Distances(j, i));
    }
}

// One level of the dataset is empty in each case, from the populations down to the points. In the
// last case a complete individual comes first, so a fault found later also ends the whole
// calculation instead of skipping the record.
TEST(Distances, MissingArraysEndTheCalculation) {
    T_MetaPopulation noPopulations{"", "0", {}};
    T_MetaPopulation noFamilies{"", "0", {{"0.1", {}}}};
    T_MetaPopulation noIndividuals{"", "0", {{"0.1", {{"0.1.1", {}}}}}};
    T_MetaPopulation noPoints = dataset({triangle("0.1.1.1"), individual("0.1.1.2", {})});
    for (const T_MetaPopulation* sel : {&noPopulations, &noFamilies, &noIndividuals, &noPoints}) {
        try {
            CalculateDistancesAndCentroidSize(*sel);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, err::Subscript);
        }
    }
}

TEST(Distances, SixteenBitIndividualCounter) {
    auto many = [](int n) {
        // The individuals alternate between two families, about 16384 in each, so the limit can be
        // reached only by a counter that runs across families. One landmark apiece keeps the
        // matrices at 1 x 1.
        T_MetaPopulation sel{"", "0", {{"0.1", {{"0.1.1", {}}, {"0.1.2", {}}}}}};
        for (int i = 0; i < n; ++i)
            sel.Population[0].Family[i % 2].Individual.push_back(individual("0.1.x", {{double(i), 0}}));
        return sel;
    };
    // 32767 is the largest signed 16-bit value and still passes; one more individual raises the
    // overflow.
    EXPECT_EQ(CalculateDistancesAndCentroidSize(many(32767)).size(), 32767u);
    try {
        CalculateDistancesAndCentroidSize(many(32768));
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, err::Overflow);
    }
}

TEST(Distances, FloatingPointFaults) {
    // A distance beyond the double range reaches the caller of the matrix.
    try {
        // The distance 1e200 would itself fit in a double, but its square, 1e400, does not.
        dblDistancesMatrix(individual("0.1.1.1", {{0, 0}, {1e200, 0}}));
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, err::Overflow);
    }
    // The centroid traps its overflow and leaves C as it was.
    T_Point2 c{5, 6};
    // The sum 2e308 exceeds the largest double, about 1.8e308, although the mean 1e308 would fit.
    EXPECT_FALSE(blnCentroid(individual("0.1.1.1", {{1e308, 0}, {1e308, 0}}), c));
    EXPECT_EQ(c, (T_Point2{5, 6}));
    // The size keeps the sum reached before the failing landmark, without the root.
    double s = -1;
    // The first landmark adds 9 + 16 = 25, then the square of 1e200 overflows. A caller that
    // ignores the false result would read 25 and not the size 5.
    EXPECT_FALSE(blnCentroidSize(individual("0.1.1.1", {{3, 4}, {1e200, 0}}), {0, 0}, s));
    EXPECT_EQ(s, 25.0);
    EXPECT_FALSE(blnCentroid(individual("0.1.1.1", {}), c));
    EXPECT_FALSE(blnCentroidSize(individual("0.1.1.1", {}), c, s));
}

}  // namespace
}  // namespace kervano
