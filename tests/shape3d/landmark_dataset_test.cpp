// The landmark dataset of either dimension and its conversions.
#include <gtest/gtest.h>

#include "morphometry/shape3d/shape3d.h"
#include "platform/platform.h"
#include "shape3d_test_support.h"

namespace kervano {
namespace {

// Builds a small planar record and takes it through the conversions between the record, the
// dataset of either dimension and the dataset in space. The record has two populations of
// different depth and numbering, so a lost level or a renumbered key would show. Going to a
// dataset and back must reproduce the record exactly, while going into space adds a zero z and
// cannot be undone by planarRecord.
T_MetaPopulation smallPlanar() {
    T_MetaPopulation d;
    d.File = "f.txt";
    d.Key = "0";
    d.Population = {{"0.1", {{"0.1.1", {{"0.1.1.1", {{1, 2}, {3, 4}}}, {"0.1.1.2", {{5, 6}, {7, 8}}}}}}},
                    {"0.2", {{"0.2.3", {{"0.2.3.9", {{-1, -2}, {-3, -4}}}}}}}};
    return d;
}

TEST(LandmarkDataset, APlanarRecordConvertsBothWays) {
    const T_MetaPopulation planar = smallPlanar();
    const LandmarkDataset d = planarDataset(planar);
    EXPECT_EQ(d.Dimension, 2);
    EXPECT_EQ(d.File, "f.txt");
    ASSERT_EQ(d.Population.size(), 2u);
    const LandmarkIndividual& ind = d.Population[0].Family[0].Individual[1];
    EXPECT_EQ(ind.Key, "0.1.1.2");
    ASSERT_EQ(ind.Points.rows(), 2);
    ASSERT_EQ(ind.Points.cols(), 2);
    EXPECT_EQ(ind.Points(1, 0), 7.0);
    EXPECT_EQ(ind.Points(1, 1), 8.0);
    EXPECT_EQ(planarRecord(d), planar);
}

TEST(LandmarkDataset, APlanarDatasetGoesIntoSpaceWithZOfZero) {
    const LandmarkDataset space = embeddedInSpace(planarDataset(smallPlanar()));
    EXPECT_EQ(space.Dimension, 3);
    const Matrix& m = space.Population[1].Family[0].Individual[0].Points;
    ASSERT_EQ(m.cols(), 3);
    EXPECT_EQ(m(0, 0), -1.0);
    EXPECT_EQ(m(0, 1), -2.0);
    EXPECT_EQ(m(0, 2), 0.0);
    EXPECT_EQ(m(1, 2), 0.0);
    // A dataset already in space comes back unchanged, so a caller may embed without looking at
    // the dimension first.
    EXPECT_EQ(embeddedInSpace(space), space);
}

TEST(LandmarkDataset, OnlyAPlanarDatasetIsAPlanarRecord) {
    const LandmarkDataset space = embeddedInSpace(planarDataset(smallPlanar()));
    try {
        planarRecord(space);
        FAIL() << "a 3-D dataset became a 2-D record";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, err::TypeMismatch);
    }
    LandmarkDataset odd = space;
    // Neither two nor three: there is no rule for embedding such a dataset, even though its
    // matrices have three columns.
    odd.Dimension = 4;
    EXPECT_THROW(embeddedInSpace(odd), RuntimeError);
}

}  // namespace
}  // namespace kervano
