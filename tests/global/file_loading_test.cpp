// LoadDataFile: recognising the marker, rejecting what cannot be read, the file name kept, and
// never losing what the store held, whatever the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "global/file_kind.h"
#include "tests/global/test_support.h"

namespace kervano::testing {
namespace {

TEST(MarkerKind, NormalisesSpacesAndCaseButNotTabs) {
    struct Case {
        std::string line;
        i16 kind;
    };
    const std::vector<Case> cases{
        {"[KERVANO-POINTS]", 1},
        {"[kervano - points]", 1},
        {"  [ KERVANO-POINTS ]  ", 1},
        {"[KERVANO-PHENOTYPES]", 2},
        {"[KERVANO - PHENOTYPES]", 2},
        {"[kervano - phenotypes]", 2},
        {" [ Kervano - Phenotypes ] ", 2},
        {"[KERVANO-DISTANCES]", 3},
        {"[KERVANO-CENTROIDSIZE]", 4},
        {"[KERVANO-DISTANCESANDCENTROIDSIZE]", 5},
        {"\t[KERVANO-POINTS]", -1},
        {"[KERVANO-POINTS]\t", -1},
        {"[KERVANO_POINTS]", -1},
        {"[KERVANO-POINTS", -1},
        {"KERVANO-POINTS", -1},
        {"", -1},
        {"[KERVANO-POINTS]\n1.1.1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(markerKind(c.line), c.kind);
    }
}

TEST(MarkerKind, OfFilesThatCannotBeRead) {
    TempDir dir;
    EXPECT_EQ(GetDataFileType(dir.path() + "/missing.txt"), -1);
    EXPECT_EQ(GetDataFileType(dir.path()), -1);
    EXPECT_EQ(GetDataFileType(""), -1);
    EXPECT_EQ(GetDataFileType(fixture("kind_empty.txt")), -1);
    EXPECT_EQ(GetDataFileType(fixture("kind_distances.txt")), 3);
    EXPECT_EQ(GetDataFileType(fixture("kind_centroid_size.txt")), 4);
    EXPECT_EQ(GetDataFileType(fixture("kind_distances_and_centroid_size.txt")), 5);
}

// A store with something in both trees, to show that a rejected file leaves it alone.
struct LoadDataFile : DataFixture {
    void SetUp() override {
        ASSERT_EQ(load(fixture("points_two_of_five.txt")), 1);
        ASSERT_EQ(load(fixture("pheno_basic.txt")), 2);
        ASSERT_TRUE(ui.boxes.empty());
        before = data.store();
    }
    T_MetaData before;
};

TEST_F(LoadDataFile, RejectedAndUnreadableFilesShowOneBoxAndChangeNothing) {
    TempDir dir;
    const std::string folder = dir.path() + "/a folder";
    std::filesystem::create_directory(folder);
    const std::vector<std::string> files{
        fixture("kind_distances.txt"),
        fixture("kind_centroid_size.txt"),
        fixture("kind_distances_and_centroid_size.txt"),
        fixture("kind_tab_before_marker.txt"),
        fixture("kind_empty.txt"),
        fixture("kind_lone_line_feeds.txt"),
        dir.path() + "/missing.txt",
        folder,
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        ui.boxes.clear();
        EXPECT_EQ(load(file), -1);
        EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{rejectedBox()});
        EXPECT_EQ(data.store(), before);
        EXPECT_TRUE(ui.pointerChanges.empty());
    }
}

TEST_F(LoadDataFile, AnExternalFileNamesTheDataOnlyOnceLoaded) {
    TempDir dir;
    // A refused file names nothing: the store keeps the name of what it holds.
    EXPECT_EQ(load(dir.path() + "/missing pop.txt", true), -1);
    EXPECT_EQ(data.store().FileName, before.FileName);
    EXPECT_EQ(load(fixture("points_two_of_five.txt"), true), 1);
    EXPECT_EQ(data.store().FileName, "points_two_of_five.txt");
    EXPECT_EQ(load(dir.path() + "/", true), -1);
    EXPECT_EQ(load(fixture("points_5_4_5.txt"), true), -1);
    EXPECT_EQ(data.store().FileName, "points_two_of_five.txt");
    // Without the flag the name is left alone, and a name without folder is taken whole.
    EXPECT_EQ(load(fixture("pheno_basic.txt")), 2);
    EXPECT_EQ(data.store().FileName, "points_two_of_five.txt");
    const std::string here = dir.write("here.txt", "[KERVANO-PHENOTYPES]\r\n1.1.1\r\n2\r\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(load("here.txt", true), 2);
    std::filesystem::current_path(previous);
    EXPECT_EQ(data.store().FileName, "here.txt");
    EXPECT_EQ(ui.boxes.size(), 3u);
}

TEST_F(LoadDataFile, AnEmptyNameFailsSilentlyAndResetsThePointer) {
    ui.setMousePointer(pointer::Hourglass);
    ui.pointerChanges.clear();
    EXPECT_EQ(load("", true), -1);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.pointerChanges, std::vector<int>{pointer::Default});
    EXPECT_EQ(data.store(), before);
}

// All or nothing: what a file filed before its faulty line would mix with the data of other files
// and poison every later analysis ("24 landmarks", then "Check matrix product"), so a refused
// file leaves the store exactly as it was, in the desktop and the batch alike.
TEST_F(LoadDataFile, AFailedReadLeavesTheStoreAsItWas) {
    const std::string path = fixture("points_5_4_5.txt");
    EXPECT_EQ(load(path), -1);
    EXPECT_EQ(data.store(), before);
    EXPECT_EQ(ui.boxes.size(), 1u);

    // Into an empty store as well: nothing of the file, not even dataset 0.
    KERVANO_DATA fresh;
    i16 kind = 0;
    fresh.LoadDataFile(path, kind, true);
    EXPECT_EQ(kind, filekind::Unknown);
    EXPECT_EQ(fresh.store(), T_MetaData{});
    fresh.LoadDataFile(fixture("pheno_number_overflow.txt"), kind, true);
    EXPECT_EQ(fresh.store(), T_MetaData{});
}

TEST_F(LoadDataFile, DatasetsBeyondTheFirstAreKept) {
    T_MetaData several = before;
    several.MetaPopulation.push_back({"", "1", {{"1.7", {{"1.7.1", {{"1.7.1.1", {{1, 2}}}}}}}}});
    several.MetaPhenoPop.push_back({"", "1", "RWA", {}});
    data.putMetaData(Variant(several));
    EXPECT_EQ(load(fixture("points_single_three.txt")), 1);
    EXPECT_EQ(load(fixture("pheno_spaces_around_value.txt")), 2);
    ASSERT_EQ(data.store().MetaPopulation.size(), 2u);
    EXPECT_EQ(data.store().MetaPopulation[1], several.MetaPopulation[1]);
    ASSERT_EQ(data.store().MetaPhenoPop.size(), 2u);
    EXPECT_EQ(data.store().MetaPhenoPop[1], several.MetaPhenoPop[1]);
}

// Bytes from a fixed generator, NULs and line ends included.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The first line a reader sees in bytes: up to the first CR.
std::string firstLine(const std::string& bytes) { return bytes.substr(0, bytes.find('\r')); }

TEST_F(LoadDataFile, BinaryFilesAreRejectedOrStopAtTheirFirstLine) {
    TempDir dir;
    std::string noise = randomBytes(1 << 20, 7);
    noise[0] = '\0';  // NUL first, so the detection certainly sees no marker
    EXPECT_EQ(load(dir.write("noise.bin", noise)), -1);
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{rejectedBox()});
    EXPECT_EQ(data.store(), before);

    // Behind a valid marker the readers stop at the first line with the invalid-line box, which
    // quotes the line with its control characters escaped.
    std::string body = randomBytes(1 << 20, 11);
    body[0] = '\0';  // neither blank, nor a leading tab, nor any kind of line
    const std::string line = firstLine(body);
    ASSERT_LT(line.size(), 1024u);
    std::string cleaned = line;  // the points reader drops the tabs at the end
    while (cleaned.back() == '\t') cleaned.pop_back();
    const std::vector<std::pair<std::string, std::string>> readers{{"[KERVANO-POINTS]", cleaned},
                                                                   {"[KERVANO-PHENOTYPES]", line}};
    for (const auto& [marker, shown] : readers) {
        SCOPED_TRACE(marker);
        ui.boxes.clear();
        const std::string path = dir.write("noise.txt", marker + "\r\n" + body);
        EXPECT_EQ(load(path), -1);
        EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{errorBox(
                                readerError(2, path, "", "Invalid line format [ " + escapedText(shown) + " ]"))});
        EXPECT_EQ(data.store(), before);
    }
}

TEST_F(LoadDataFile, OneHugeLineIsRejectedOrQuotedShort) {
    TempDir dir;
    const std::string huge(32u << 20, 'x');
    EXPECT_EQ(load(dir.write("huge.txt", huge)), -1);
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{rejectedBox()});

    ui.boxes.clear();
    const std::string points = dir.write("huge_points.txt", "[KERVANO-POINTS]\r\n" + huge + "\r\n");
    EXPECT_EQ(load(points), -1);
    const std::string quoted = "Invalid line format [ " + std::string(1024, 'x') + "... ]";
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{errorBox(readerError(2, points, "", quoted))});

    ui.boxes.clear();
    const std::string pheno = dir.write("huge_pheno.txt", "[KERVANO-PHENOTYPES]\r\n1.1.1\r\n" + huge);
    EXPECT_EQ(load(pheno), -1);
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{errorBox(readerError(3, pheno, "1.1.1", quoted))});
    EXPECT_EQ(data.store(), before);
}

TEST_F(LoadDataFile, LinesOfMillionsOfSeparatorsAreReadInLinearTimeAndSpace) {
    TempDir dir;
    std::string manyStops = "5.2.3";
    for (int k = 0; k < 8'000'000; ++k) manyStops += ".7";
    std::string manyFields = "4.5";
    for (int k = 0; k < 8'000'000; ++k) manyFields += ",1";
    // A point line with millions of ignored fields is what it looks like; an individual line
    // with millions of parts is refused with their count.
    const std::string path = dir.write("many.txt", crlf({"[KERVANO-POINTS]", "5.2.3", manyFields, manyStops, "x"}));
    EXPECT_EQ(load(path), -1);
    const std::string shown = manyStops.substr(0, 1024) + "...";
    EXPECT_EQ(ui.boxes,
              (std::vector<RecordedBox>{fewPointsBox(), errorBox(readerError(4, path, shown, longKey(8'000'003)))}));
    // The refused file leaves nothing behind; without the faulty line both lines are read as what
    // they are.
    EXPECT_EQ(data.store(), before);
    const std::string good = dir.write("many_good.txt", crlf({"[KERVANO-POINTS]", "5.2.3", manyFields}));
    EXPECT_EQ(load(good), 1);
    const auto& pops = data.store().MetaPopulation[0].Population;
    ASSERT_EQ(pops.size(), 2u);
    EXPECT_EQ(pops[1].Family[0].Individual[0].Key, "0.5.2.3");
    EXPECT_EQ(pops[1].Family[0].Individual[0].Points, std::vector<T_Point2>{(T_Point2{4.5, 1.0})});
}

}  // namespace
}  // namespace kervano::testing
