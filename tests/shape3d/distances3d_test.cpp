// Distances, centroid and centroid size of three-dimensional configurations.
#include <gtest/gtest.h>

#include <cmath>

#include "morphometry/shape3d/shape3d.h"
#include "shape3d_test_support.h"

namespace kervano {
namespace {

using namespace shape3d_test;

// A box 3 x 4 x 12 with one corner at (1, 1, 1): its diagonal is 13.
Matrix box() {
    Matrix X(4, 3);
    // Four of the eight corners: the first, its neighbours 3 along x and 4 along y, and the corner
    // opposite the first, at (1 + 3, 1 + 4, 1 + 12).
    const double p[4][3] = {{1, 1, 1}, {4, 1, 1}, {1, 5, 1}, {4, 5, 13}};
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a) X(i, a) = p[i][a];
    return X;
}

TEST(Distances3d, DistancesOfABoxByHand) {
    const Matrix D = distanceMatrix3d(box());
    // The first three corners form a 3-4-5 right triangle. The last corner differs from the second
    // by (0, 4, 12) and from the third by (3, 0, 12), which gives the two roots.
    const double expected[4][4] = {{0, 3, 4, 13},
                                   {3, 0, 5, std::sqrt(16.0 + 144.0)},
                                   {4, 5, 0, std::sqrt(9.0 + 144.0)},
                                   {13, std::sqrt(16.0 + 144.0), std::sqrt(9.0 + 144.0), 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(D(i, j), expected[i][j], 1e-14) << i << ", " << j;
}

TEST(Distances3d, CentroidAndCentroidSizeByHand) {
    const auto c = centroid3d(box());
    // Means of the columns: (1 + 4 + 1 + 4) / 4, (1 + 1 + 5 + 5) / 4 and (1 + 1 + 1 + 13) / 4.
    EXPECT_DOUBLE_EQ(c[0], 2.5);
    EXPECT_DOUBLE_EQ(c[1], 3.0);
    EXPECT_DOUBLE_EQ(c[2], 4.0);
    // Squared distances from (2.5, 3, 4): 2.25+4+9, 2.25+4+9, 2.25+4+9, 2.25+4+81.
    EXPECT_NEAR(centroidSize3d(box()), std::sqrt(3 * 15.25 + 87.25), 1e-13);
}

TEST(Distances3d, CentroidSizeIsTheSumOfSquaredDistancesOverTheLandmarkCount) {
    // sum_i |x_i - c|^2 = sum_{i<j} |x_i - x_j|^2 / k.
    const Matrix X = baseShape(11);
    const Matrix D = distanceMatrix3d(X);
    double pairs = 0;
    // Each pair enters once, with i < j; summing the whole symmetric matrix would double the
    // result under the root.
    for (int i = 0; i < 11; ++i)
        for (int j = i + 1; j < 11; ++j) pairs += D(i, j) * D(i, j);
    EXPECT_NEAR(centroidSize3d(X), std::sqrt(pairs / 11), 1e-13);
}

TEST(Distances3d, EveryIndividualInDatasetOrder) {
    const Configs data = {box(), transformed(box(), rotationAbout(1, 1, 0, 0.5), 2.0, 1, 2, 3), baseShape(4)};
    const Distances3d result = distances3d(datasetOf(data));
    ASSERT_EQ(result.failure, "");
    ASSERT_EQ(result.individuals.size(), 3u);
    EXPECT_EQ(result.individuals[0].Label, "0.1.1.1");
    EXPECT_EQ(result.individuals[2].Label, "0.1.1.3");
    // Scaled by 2: distances and size double.
    EXPECT_NEAR(result.individuals[1].Distances(0, 3), 26.0, 1e-12);
    EXPECT_NEAR(result.individuals[1].CentroidSize, 2 * result.individuals[0].CentroidSize, 1e-12);
    EXPECT_NEAR(result.individuals[0].Centroid[2], 4.0, 1e-15);
}

TEST(Distances3d, RefusesAnotherDimensionOrCount) {
    LandmarkDataset d = datasetOf({box(), box()});
    d.Population[0].Family[0].Individual[1].Points = baseShape(5);
    // The first individual sets the landmark count, and the message names both it and the one that
    // departs from it.
    EXPECT_EQ(distances3d(d).failure, "Individual 0.1.1.2 has 5 landmarks where 0.1.1.1 has 4.");
    // The count is put right again, so that the declared dimension is the only thing left to
    // refuse; the matrices still have three columns.
    d.Population[0].Family[0].Individual[1].Points = box();
    d.Dimension = 2;
    EXPECT_EQ(distances3d(d).failure, "The dataset has 2 coordinates a landmark: these analyses need three (x, y, z).");
    EXPECT_TRUE(distances3d(d).individuals.empty());
}

}  // namespace
}  // namespace kervano
