// The three-dimensional points file: its marker, its tree of k x 3 configurations, the refusals
// with the line, and the store that holds one dimension at a time.
#include <gtest/gtest.h>

#include <fstream>

#include "global/file_kind.h"
#include "tests/global/test_support.h"

namespace kervano::testing {
namespace {

// Each test writes a small points file into a folder of its own, loads it, and compares the kind
// returned, the boxes recorded and the store. Every data object in a test reports to the one
// recording UI, the locally made ones included. A test that counts the boxes of a later load
// therefore empties ui.boxes first.
struct SpacePoints : DataFixture {
    TempDir dir;
    // Binary mode keeps each CR LF as written. The stream is a temporary, closed at the end of its
    // statement, so the bytes are in the file before the path is returned. A name used again
    // replaces the earlier file.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Five points are enough to load without the warning about few landmarks. The last line is ended
// too, so a key can be appended directly.
const std::string kFive = "0 0 0\r\n1 0 0\r\n1 1 0\r\n0 1 0\r\n0.5 0.5 1\r\n";

TEST(SpaceMarker, IsAKindOfItsOwn) {
    EXPECT_EQ(markerKind("[KERVANO-POINTS-3D]"), filekind::SpacePoints);
    // Case and blanks do not count in a marker, but the final D does.
    EXPECT_EQ(markerKind(" [ kervano - points - 3d ] "), filekind::SpacePoints);
    EXPECT_EQ(markerKind("[KERVANO-POINTS-3]"), filekind::Unknown);
}

TEST_F(SpacePoints, FillTheSpaceTreeAndReportPoints) {
    // The points are separated by blanks, commas and tabs in turn. Individual 1.1.2 comes after
    // 1.2.1, so it must go back into family 1 and not open a third family.
    const std::string path =
        write("a.txt", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n" + kFive + "1.2.1\r\n0,0,0\r\n2,0,0\r\n2,2,0\r\n0,2,0\r\n"
                       "1,1,-2.5\r\n\t1.1.2\t\r\n0\t0\t0\r\n1 0 0\r\n1 1 0\r\n0 1 0\r\n 1e-1 , 2 , 3 \r\n");
    // The marker's own kind is SpacePoints, yet a load reports Points for either dimension;
    // LandmarkDimension tells them apart.
    EXPECT_EQ(load(path), filekind::Points);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(data.LandmarkDimension("0"), 3);
    const LandmarkDataset* d = data.SpaceDatasetView("0");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Dimension, 3);
    ASSERT_EQ(d->Population.size(), 1u);
    ASSERT_EQ(d->Population[0].Family.size(), 2u);
    const auto& fam = d->Population[0].Family[0];
    ASSERT_EQ(fam.Individual.size(), 2u);
    // A stored key has the dataset's key in front: 1.1.2 in dataset 0 becomes 0.1.1.2.
    EXPECT_EQ(fam.Individual[1].Key, "0.1.1.2");
    const Matrix& m = fam.Individual[1].Points;
    ASSERT_EQ(m.rows(), 5);
    ASSERT_EQ(m.cols(), 3);
    EXPECT_EQ(m(4, 0), 0.1);
    EXPECT_EQ(m(4, 1), 2.0);
    EXPECT_EQ(m(4, 2), 3.0);
    EXPECT_EQ(d->Population[0].Family[1].Individual[0].Points(4, 2), -2.5);
    // The 2-D tree has nothing, and its view nothing to lend.
    EXPECT_TRUE(data.store().MetaPopulation.empty());
    // Only a dataset's key gives a view: no dataset has the key 1, and 0.1 is a population.
    EXPECT_EQ(data.SpaceDatasetView("1"), nullptr);
    EXPECT_EQ(data.SpaceDatasetView("0.1"), nullptr);
}

TEST_F(SpacePoints, LinesOfAnotherCountAreRefusedWithTheLine) {
    struct Case {
        std::string body;
        std::string box;
    };
    // Lines as an editor counts them, the marker line 1.
    const std::vector<Case> cases{
        {"1.1.1\r\n0 0 0\r\n1 1\r\n",
         readerError(4, "$", "1.1.1",
                     "Invalid line format: a point line of a three-dimensional file holds three numbers, x y z [ 1 1 ]")},
        {"1.1.1\r\n0 0 0 0\r\n",
         readerError(3, "$", "1.1.1",
                     "Invalid line format: a point line of a three-dimensional file holds three numbers, x y z [ 0 0 0 0 ]")},
        {"1.1.1\r\n0;0;0\r\n", readerError(3, "$", "1.1.1", "Invalid line format [ 0;0;0 ]")},
        {"0 0 0\r\n", readerError(2, "$", "",
                                  "Invalid line format: a point line before the first individual line [ 0 0 0 ]")},
        {"1.1.1\r\n" + kFive + "1.1.2\r\n0 0 0\r\n1.1.3\r\n",
         readerError(10, "$", "1.1.2", "INCORRECT NUMBER OF POINTS")},
        // The keys are checked as in the plane.
        {"1.1.1.1\r\n" + kFive, readerError(2, "$", "1.1.1.1", longKey(4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ui.boxes.clear();
        KERVANO_DATA fresh;
        const std::string path = write("bad.txt", "[KERVANO-POINTS-3D]\r\n" + c.body);
        i16 kind = 0;
        fresh.LoadDataFile(path, kind);
        EXPECT_EQ(kind, filekind::Unknown);
        std::string box = c.box;
        // The path is known only once the file is written, so the expected text carries a $ until
        // here.
        box.replace(box.find('$'), 1, messageName(path));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0], errorBox(box));
    }
}

TEST_F(SpacePoints, AFileRefusedPartWayLeavesTheStoreAsItWas) {
    ASSERT_EQ(load(write("a.txt", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n" + kFive)), filekind::Points);
    const T_MetaData before = data.store();
    // A second file whose second specimen has a 2-D line: nothing of it joins the first.
    const std::string bad = write("b.txt", "[KERVANO-POINTS-3D]\r\n2.1.1\r\n" + kFive + "2.1.2\r\n0 0\r\n");
    i16 kind = 0;
    T_MetaData partial;
    TextReader in(bad);
    data.LoadDataStream(&in, bad, kind, false, &partial);
    EXPECT_EQ(kind, filekind::Unknown);
    EXPECT_EQ(data.store(), before);
    // What the reader had filed when it stopped: the first file's specimen and 2.1.1.
    ASSERT_EQ(partial.SpaceLandmarks.size(), 1u);
    const LandmarkDataset& read = partial.SpaceLandmarks[0];
    ASSERT_EQ(read.Population.size(), 2u);
    // 2.1.1 was complete when the key 2.1.2 arrived; 2.1.2 stopped at its first point line and was
    // not filed.
    EXPECT_EQ(read.Population[1].Family[0].Individual.size(), 1u);
    EXPECT_EQ(read.Population[1].Family[0].Individual[0].Key, "0.2.1.1");
}

TEST_F(SpacePoints, FewLandmarksAreWarnedOf) {
    // The warning does not refuse the file, and two short individuals give one box.
    EXPECT_EQ(load(write("few.txt", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n1.1.2\r\n0 0 0\r\n"
                                    "1 0 0\r\n0 1 1\r\n")),
              filekind::Points);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0],
              infoBox("WARNING: You need at least five points for RWA and four for Uniform in three dimensions"));
}

TEST_F(SpacePoints, TheStoreHoldsOneDimensionAtATime) {
    const std::string plane = write("plane.txt", "[KERVANO-POINTS]\r\n1.1.1\r\n0 0\r\n1 0\r\n1 1\r\n0 1\r\n");
    const std::string space = write("space.txt", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n" + kFive);
    ASSERT_EQ(load(plane), filekind::Points);
    EXPECT_EQ(data.LandmarkDimension("0"), 2);
    const T_MetaData before = data.store();
    // This refusal shows an information box, unlike a reader's stop, and still reports Unknown.
    EXPECT_EQ(load(space), filekind::Unknown);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], infoBox("The landmarks loaded are two-dimensional: a three-dimensional points file cannot "
                                   "be added to them."));
    EXPECT_EQ(data.store(), before);

    KERVANO_DATA other;
    ui.boxes.clear();
    i16 kind = 0;
    other.LoadDataFile(space, kind);
    ASSERT_EQ(kind, filekind::Points);
    other.LoadDataFile(plane, kind);
    EXPECT_EQ(kind, filekind::Unknown);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], infoBox("The landmarks loaded are three-dimensional: a two-dimensional points file cannot "
                                   "be added to them."));
    EXPECT_TRUE(other.store().MetaPopulation.empty());
    // A store put whole keeps its 3-D datasets, and copies them.
    KERVANO_DATA copy;
    copy.putMetaData(other.MetaData());
    EXPECT_EQ(copy.store(), other.store());
    EXPECT_EQ(copy.LandmarkDimension("0"), 3);
}

}  // namespace
}  // namespace kervano::testing
