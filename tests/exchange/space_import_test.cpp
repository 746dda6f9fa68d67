// 3-D landmarks: every format of the same three specimens imports to one points file (written
// out here by hand), the exports read back to it, and bad 3-D input is refused with its file and
// line.
#include <gtest/gtest.h>

#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

// The three specimens of fixtures/space, as a 3-D points file.
const std::string kSame =
    "[KERVANO-POINTS-3D]\r\n"
    "1.1.1\r\n0 0 0\r\n10 0 0.5\r\n10 8 1\r\n0 8 -0.5\r\n5 4 6\r\n"
    "1.1.2\r\n0.2 -0.1 0\r\n10.5 0.3 0.25\r\n9.75 8.5 1\r\n-0.5 7.5 0\r\n5 4.5 5.5\r\n"
    "1.2.1\r\n1 1 1\r\n11 1.5 1\r\n11 9 2.5\r\n1 9 0.5\r\n6 5 7.125\r\n";

// Keeps the order of the names. Where a file holds one specimen, as with .pts and .fcsv, its name
// matters too, since the key comes from it: 1.1.2.pts gives specimen 1.1.2.
std::vector<Input> inputsOf(const std::vector<std::string>& names) {
    std::vector<Input> inputs;
    for (const std::string& n : names) inputs.push_back(fixtureInput("space/" + n));
    return inputs;
}

TEST(SpaceImport, EveryFormatOfTheSameDataGivesTheSamePointsFile) {
    const std::vector<std::vector<std::string>> cases{
        {"same.tps"},
        {"same.nts"},
        {"same-morphologika.txt"},
        {"same-wide.csv"},
        {"same-long.csv"},
        {"1.1.1.fcsv", "1.1.2.fcsv", "1.2.1.fcsv"},
        {"1.1.1.pts", "1.1.2.pts", "1.2.1.pts"},
    };
    for (const auto& names : cases) {
        SCOPED_TRACE(names.front());
        const Imported imported = importInputs(inputsOf(names));
        // Comparing the whole text also pins the order of the specimens, the CR LF line ends and
        // the way numbers are written, such as 7.125 or -0.5.
        EXPECT_EQ(imported.data, kSame);
        EXPECT_EQ(imported.dimension, 3);
        EXPECT_EQ(imported.specimens, 3u);
        EXPECT_EQ(imported.landmarks, 5u);
        EXPECT_EQ(imported.families, 2u);
    }
    // A list of bare "x y z" lines is told by its extension alone.
    EXPECT_EQ(importInputs({{"1.1.1.pts", "0 0 0\n1 0 0\n"}}).data, "[KERVANO-POINTS-3D]\r\n1.1.1\r\n0 0 0\r\n1 0 0\r\n");
    // The same kind of list under .txt must end in some refusal; its wording is left open here.
    EXPECT_NE(refusalOf({{"bare.txt", "0 0 0\n1 0 0\n"}}), "");
    // The points file itself, and with its format named.
    EXPECT_EQ(importInputs({{"same.txt", kSame}}).data, kSame);
    // A format named by the caller has to give the same result as one the importer finds for
    // itself.
    ImportOptions named;
    named.format = Format::Pts;
    EXPECT_EQ(importInputs(inputsOf({"1.1.1.pts", "1.1.2.pts", "1.2.1.pts"}), named).data, kSame);
}

TEST(SpaceImport, TheSmallestFileOfEachFormatIsThreeDimensional) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"tps-3d.tps", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n0 0 0\r\n1 1 1\r\n"},
        {"csv-3d.csv", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n0 0 0\r\n1 0 0\r\n"},
        {"morphologika-3d.txt", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n0 0 0\r\n"},
        {"nts-3d.nts", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n0 0 0\r\n"},
    };
    for (const auto& [name, points] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(importInputs({fixtureInput(name)}).data, points);
    }
}

TEST(SpaceImport, ExportsReadBackToThePointsFile) {
    // The dataset as the data library files it.
    LandmarkDataset dataset;
    dataset.Key = "0";
    const std::vector<std::pair<std::string, std::vector<std::array<double, 3>>>> specimens{
        {"0.1.1.1", {{0, 0, 0}, {10, 0, 0.5}, {10, 8, 1}, {0, 8, -0.5}, {5, 4, 6}}},
        {"0.1.1.2", {{0.2, -0.1, 0}, {10.5, 0.3, 0.25}, {9.75, 8.5, 1}, {-0.5, 7.5, 0}, {5, 4.5, 5.5}}},
        {"0.1.2.1", {{1, 1, 1}, {11, 1.5, 1}, {11, 9, 2.5}, {1, 9, 0.5}, {6, 5, 7.125}}},
    };
    dataset.Population.push_back({"0.1", {{"0.1.1", {}}, {"0.1.2", {}}}});
    for (const auto& [key, points] : specimens) {
        Matrix m(5, 3);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c) m(r, c) = points[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        dataset.Population[0].Family[key == "0.1.2.1" ? 1 : 0].Individual.push_back({key, m});
    }
    const std::string tps = tpsText(dataset);
    // The search starts at 1 to pass the LM3 that opens the first record, so the text up to the
    // next LM3 is exactly the first specimen.
    EXPECT_EQ(tps.substr(0, tps.find("LM3", 1)), "LM3=5\n0 0 0\n10 0 0.5\n10 8 1\n0 8 -0.5\n5 4 6\nID=1.1.1\n");
    EXPECT_EQ(importInputs({{"out.tps", tps}}).data, kSame);
    const std::string csv = landmarksCsv(dataset);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "key,population,family,individual,x1,y1,z1,x2,y2,z2,x3,y3,z3,x4,y4,z4,x5,y5,z5");
    EXPECT_EQ(importInputs({{"out.csv", csv}}).data, kSame);

    // The aligned configurations in place of the points.
    std::vector<T_MorfoPop> aligned(1);
    // aligned has to mirror the dataset: one population, families of two and one individuals, each
    // with a 5 by 3 matrix. The constant values show which source was written, as the third
    // specimen's own first landmark is 1 1 1 and not -1.5 -1.5 -1.5.
    aligned[0].MFam.resize(2);
    aligned[0].MFam[0].MIndiv.assign(2, {Matrix(5, 3, 0.25)});
    aligned[0].MFam[1].MIndiv.assign(1, {Matrix(5, 3, -1.5)});
    const std::string alignedTps = tpsText(dataset, &aligned);
    EXPECT_NE(alignedTps.find("LM3=5\n-1.5 -1.5 -1.5\n"), std::string::npos);
    // Two columns no longer fit the 3-D dataset, and one such individual is enough to refuse the
    // export.
    aligned[0].MFam[1].MIndiv[0].Matrixpoints = Matrix(5, 2);
    EXPECT_THROW(tpsText(dataset, &aligned), ExchangeError);
}

TEST(SpaceImport, BadInputIsRefusedWithItsFileAndLine) {
    struct Case {
        std::string name, text, message;
        // The default lets a case leave the options out and import by the plain rules.
        ImportOptions options = {};
    };
    // For the last two cases, whose refusals come from the estimation and not from reading the
    // file.
    ImportOptions tpsEstimate;
    tpsEstimate.estimate = missing::Method::Tps;
    const std::vector<Case> cases{
        {"mixed.tps", "LM3=2\n0 0 0\n1 1\nID=a\n",
         "mixed.tps:3: '1 1' holds 2 coordinates, but LM3= on line 1 makes the landmarks 3-D (3 coordinates a line); "
         "give every line 3 numbers, or declare the file 2-D"},
        {"flat.tps", "LM=2\n0 0 0\n1 1 1\nID=a\n",
         "flat.tps:2: '0 0 0' holds 3 coordinates, but LM= on line 1 makes the landmarks 2-D (2 coordinates a line); "
         "give every line 2 numbers, or declare the file 3-D"},
        {"both.tps", "LM=1\n0 0\nID=a\nLM3=1\n0 0 0\nID=b\n",
         "both.tps:4: specimen 'b' has 3-D landmarks where specimen 'a' (both.tps:1) has 2-D ones; one dataset holds "
         "landmarks of one dimension: import them separately"},
        {"mixed.txt", "[KERVANO-POINTS-3D]\n1.1.1\n0 0 0\n1,1\n",
         "mixed.txt:4: '1,1' holds 2 coordinates, but the marker [KERVANO-POINTS-3D] makes the landmarks 3-D (3 "
         "coordinates a line); give every line 3 numbers, or declare the file 2-D"},
        {"four.nts", "1 1 8 0 DIM=4\n0 0 0 0 1 1 1 1\n", "four.nts:1: DIM= 4 is no landmark dimension; Kervano reads 2 or 3"},
        {"odd.nts", "1 1 5 0 DIM=3\n0 0 0 1 1\n",
         "odd.nts:1: rows of 5 values are no x y z triples of 3-D landmarks; correct the column count"},
        {"short.csv", "id,x1,y1,z1,x2,y2\na,0,0,0,1,1\n",
         "short.csv:1: landmark 2 has a column for x but none for z; add it or remove the other"},
        {"bad.fcsv", "# Markups fiducial file version = 4.11\n# columns = id,x,y,z\n1,0,0\n",
         "bad.fcsv:3: 3 fields where x, y and z need 4 (the columns line 2); check for a missing separator"},
        {"noz.fcsv", "# Markups fiducial file version = 4.11\n# columns = id,x,y,label\n",
         "noz.fcsv:2: the columns line names no column z; a markups file gives each landmark x, y and z"},
        {"nan.fcsv", "# Markups fiducial file version = 4.11\n1,0,0,zero\n",
         "nan.fcsv:2: landmark 1 of specimen 'nan': 'zero' is not a number; correct the coordinate"},
        {"count.pts", "Version 1.0\nnPoints 3\nA 0 0 0\nB 1 1 1\n",
         "count.pts:2: nPoints 3 announces 3 landmarks, but the file holds 2; correct the count or complete the file"},
        {"wide.pts", "A 0 0 0\nB 1 1 1 1 1\n", "wide.pts:2: 'B 1 1 1 1 1' is not a landmark line 'name x y z' or 'x y z'; correct it"},
        {"gap.pts", "A 0 0 0\nB NA 1 1\nC 2 2 2\nD 3 3 0\nE 1 2 5\n",
         "gap.pts: 0 specimens have every landmark; estimating the missing ones needs at least 3 complete specimens "
         "as reference: leave the incomplete specimens out",
         tpsEstimate},
        {"few.tps",
         "LM3=5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\nID=1.1.1\nLM3=5\n0 0 0\n2 0 0\n0 2 0\n0 0 2\n2 2 2\nID=1.1.2\n"
         "LM3=5\n1 0 0\n2 0 0\n1 1 0\n1 0 1\n2 1 1\nID=1.1.3\nLM3=5\n0 0 0\nNA NA NA\n0 1 0\nNA NA NA\n1 1 1\n"
         "ID=1.1.4\n",
         "few.tps:22: specimen 1.1.4 has 3 of its 5 landmarks; the missing ones cannot be estimated from fewer than 4 "
         "in space: leave the specimen out or complete it",
         tpsEstimate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf({{c.name, c.text}}, c.options), c.message);
    }
}

TEST(SpaceImport, MissingLandmarksLeaveTheirSpecimensOutWithDrop) {
    ImportOptions drop;
    drop.estimate = missing::Method::Drop;
    // 1.1.2 lacks one coordinate, the x of its landmark 1. That makes the whole landmark missing
    // and, with Drop, costs the whole specimen. The others keep their keys: 1.1.3 does not move up
    // to 1.1.2.
    const std::string text = "LM3=2\n0 0 0\n1 1 1\nID=1.1.1\nLM3=2\nNA 0 0\n2 2 2\nID=1.1.2\nLM3=2\n0 0 1\n1 2 1\nID=1.1.3\n";
    const Imported imported = importInputs({{"gap.tps", text}}, drop);
    EXPECT_EQ(imported.data, "[KERVANO-POINTS-3D]\r\n1.1.1\r\n0 0 0\r\n1 1 1\r\n1.1.3\r\n0 0 1\r\n1 2 1\r\n");
    // The y and z that were given are not repeated here: a specimen left out has NA in all three
    // columns.
    EXPECT_EQ(imported.missing, "key,landmark,method,x,y,z\n1.1.2,1,drop,NA,NA,NA\n");
    ASSERT_EQ(imported.dropped.size(), 1u);
    EXPECT_EQ(imported.dropped[0].key, "1.1.2");
}

// Three complete specimens of one shape in space (turned about z and about x, scaled, moved) and
// a fourth without its last landmark: an affine image of the shape, which the spline completes
// exactly, or a similar image, which the regression completes exactly.
std::string spaceSample(const std::string& fourth) {
    // The second specimen is (-2y, 2x, 2z) + (1, 1, 1) of the first and the third is (x, -z, y) +
    // (0, 0, 5), so (5, 4, 6) goes to (-7, 11, 13) and (5, -6, 9). Three complete specimens are
    // the fewest an estimate accepts, and four landmarks the fewest in the incomplete one. Those
    // four must not lie in one plane: the plane of the first three has z = 0.5 at (0, 8), where
    // the fourth has -0.5. The argument must end in a line end, as NA NA NA follows directly.
    return "LM3=5\n0 0 0\n10 0 0.5\n10 8 1\n0 8 -0.5\n5 4 6\nID=1.1.1\n"
           "LM3=5\n1 1 1\n1 21 2\n-15 21 3\n-15 1 0\n-7 11 13\nID=1.1.2\n"
           "LM3=5\n0 0 5\n10 -0.5 5\n10 -1 13\n0 0.5 13\n5 -6 9\nID=1.1.3\n"
           "LM3=5\n" + fourth + "NA NA NA\nID=1.2.1\n";
}
// The affine image (x + y / 2, y + z / 4, 2 z) + (1, 2, 3) and the similar image 3 (y, -x, z) +
// (1, 1, 1) of the shape's first four landmarks; its fifth, (5, 4, 6), goes to (8, 7.5, 15) and to
// (13, -14, 19).
const std::string kAffineFourth = "1 2 3\n11 2.125 4\n15 10.25 5\n5 9.875 2\n";
// A turn about z with scale 3 and no mirroring: (10, 8, 1) goes to 3 (8, -10, 1) + (1, 1, 1) =
// (25, -29, 4).
const std::string kSimilarFourth = "1 1 1\n1 -29 2.5\n25 -29 4\n25 1 -0.5\n";

TEST(SpaceImport, MissingLandmarksAreEstimatedInSpace) {
    struct Case {
        missing::Method method;
        std::string fourth;
        std::array<double, 3> truth;
    };
    // Each method is paired with the image it completes exactly, so the true landmark is known in
    // advance and the check can be as tight as 1e-9.
    const std::vector<Case> cases{{missing::Method::Tps, kAffineFourth, {8, 7.5, 15}},
                                  {missing::Method::Regression, kSimilarFourth, {13, -14, 19}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(missing::methodName(c.method));
        ImportOptions options;
        options.estimate = c.method;
        const Imported imported = importInputs({{"gap.tps", spaceSample(c.fourth)}}, options);
        EXPECT_EQ(imported.missingSummary.tallies, (std::vector<missing::Tally>{{c.method, 1, 1}}));
        const std::string head = std::string("key,landmark,method,x,y,z\n1.2.1,5,") + missing::methodName(c.method) + ",";
        // rfind from position 0 tests whether the table starts with head. It must hold before the
        // next step reads the numbers from the offset head.size().
        ASSERT_EQ(imported.missing.rfind(head, 0), 0u) << imported.missing;
        double xyz[3] = {0, 0, 0};
        ASSERT_EQ(std::sscanf(imported.missing.c_str() + head.size(), "%lf,%lf,%lf", &xyz[0], &xyz[1], &xyz[2]), 3);
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(xyz[d], c.truth[static_cast<std::size_t>(d)], 1e-9) << d;
        // The estimate stands in the points file as the table gives it.
        const std::string line = shortestText(xyz[0]) + " " + shortestText(xyz[1]) + " " + shortestText(xyz[2]);
        // The landmarks that were present must pass through unchanged; the first one, right after
        // the key, is checked.
        EXPECT_NE(imported.data.find("1.2.1\r\n" + c.fourth.substr(0, c.fourth.find('\n')) + "\r\n"), std::string::npos);
        // 1.2.1 is the last specimen and its missing landmark the last of its five, so the
        // estimate is the file's last line. The 2 is for its CR LF.
        EXPECT_EQ(imported.data.substr(imported.data.size() - line.size() - 2), line + "\r\n");
    }
}

TEST(SpaceImport, TheTableOfEstimatesInSpaceIsReadBackWithTheirZ) {
    test_support::ScratchDir dir;
    const std::string input = dir.write("gap.tps", spaceSample(kAffineFourth));
    const std::string out = dir.file("out.txt");
    ImportOptions options;
    options.estimate = missing::Method::Tps;
    // Writes the points file and, beside it, the table of estimates that readMissingRecord looks
    // for.
    const Imported imported = importFiles({input}, out, options);
    // Loads the points file afresh for each call and returns a copy of its first 3-D dataset,
    // since data ends with the lambda.
    const auto opened = [&] {
        KERVANO_DATA data;
        i16 kind = 0;
        data.LoadDataFile(out, kind);
        EXPECT_EQ(kind, filekind::Points);
        return data.store().SpaceLandmarks.at(0);
    };
    const auto record = readMissingRecord(out, opened());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->summary.tallies, (std::vector<missing::Tally>{{missing::Method::Tps, 1, 1}}));
    // The record uses the dataset's full key and counts landmarks from 0: landmark 5 of 1.2.1 in
    // the table is index 4 of 0.1.2.1.
    EXPECT_EQ(record->estimated, (std::vector<std::pair<std::string, std::size_t>>{{"0.1.2.1", 4}}));

    const std::string row = imported.missing.substr(imported.missing.find('\n') + 1);
    // Takes x,y,z from the row 1.2.1,5,tps,x,y,z: the 4 skips "tps,", and the 5 takes off those
    // four characters and the final line end. The text comes from the import because a computed
    // value need not print as a round 8 or 15.
    const std::string estimate = row.substr(row.find("tps,") + 4, row.size() - row.find("tps,") - 5);
    std::string shown = "(" + estimate + ")";
    // Brings the numbers into the form of the refusal, (8,7.5,15) to (8, 7.5, 15). The step of 2
    // passes the comma just written and its space; without it the same comma would be found again
    // without end.
    for (std::size_t at = 0; (at = shown.find(',', at)) != std::string::npos; at += 2) shown.replace(at, 1, ", ");
    const std::string other = "; the table describes another points file than " + out + ": import again, or remove the table";
    const std::string table = missingPath(out);
    struct Case {
        const char* what;
        std::string text, refusal;
    };
    const std::vector<Case> cases{
        {"another z", "key,landmark,method,x,y,z\n1.2.1,5,tps,8,7.5,15.5\n",
         table + ":2: landmark 5 of 1.2.1 is (8, 7.5, 15.5) here but " + shown + " in " + out + other},
        {"a row without its z", "key,landmark,method,x,y,z\n1.2.1,5,tps,8,7.5\n",
         table + ":2: '1.2.1,5,tps,8,7.5' is not a row 'key,landmark,method,x,y,z' (x, y and z NA for a specimen left "
                 "out); correct it or remove the table"},
        {"a table of 2-D landmarks", "key,landmark,method,x,y\n1.2.1,5,tps,8,7.5\n",
         table + ":1: the table lists 2-D landmarks, but " + out + " holds 3-D ones" + other},
        {"a specimen left out that is there", "key,landmark,method,x,y,z\n1.1.2,1,drop,NA,NA,NA\n",
         table + ":2: 1.1.2 was left out for its missing landmarks, but " + out + " holds it" + other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the table of the case before; the points file stays as imported, so each
        // refusal is due to the table.
        dir.write("out.missing.csv", c.text);
        try {
            readMissingRecord(out, opened());
            ADD_FAILURE() << "believed";
        } catch (const ExchangeError& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
    }
}

}  // namespace
}  // namespace kervano::exchange::testing
