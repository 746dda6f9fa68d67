// Missing landmarks as each format marks them, what becomes of them at import, and the table
// beside the points file that says so when the points file is opened again.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/recording_ui.h"
#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

// Sets the choice for missing landmarks and leaves every other option at its default, so a test
// that needs a missing-value code or negative marks has to add them itself.
ImportOptions estimating(missing::Method method) {
    ImportOptions o;
    o.estimate = method;
    return o;
}

// With Drop an import that meets missing landmarks goes on instead of being refused, so the tests
// can look at what it found missing. The optional function runs last, on options that already hold
// Drop; only a lambda without captures converts to this pointer type.
ImportOptions dropWith(void (*set)(ImportOptions&) = nullptr) {
    ImportOptions o = estimating(missing::Method::Drop);
    if (set) set(o);
    return o;
}

// The boxes of the fits recorded (none are expected).
struct Services {
    // The order of the members matters: guard takes the addresses of ui and system, so both are
    // declared before it, and as members are destroyed in reverse it goes before they do.
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices guard{&ui, &system};
};

// Builds the table expected of a drop: each row comes as 'key,landmark', so '1.1.3,3' becomes
// '1.1.3,3,drop,NA,NA'.
std::string table(const std::vector<std::string>& rows) {
    std::string text = "key,landmark,method,x,y\n";
    for (const std::string& r : rows) text += r + ",drop,NA,NA\n";
    return text;
}

TEST(MissingValues, EachFormatMarksThemItsWays) {
    struct Case {
        std::string fixture;
        ImportOptions options;
        std::vector<std::string> missing;  // "key,landmark"
    };
    // The same fixture is read under different options to show that each mark counts only when it
    // applies. In tps-missing.tps landmark 2 of 1.1.1 is '-999 -999': by default it is a
    // coordinate, and it is missing once the code is -999 or negatives are marks. The NA of 1.1.3
    // is missing in all three runs.
    const std::vector<Case> cases{
        // TPS: NA; the user's code; any negative coordinate when asked (a negative y is enough).
        {"tps-missing.tps", dropWith(), {"1.1.3,3"}},
        {"tps-missing.tps", dropWith([](ImportOptions& o) { o.missingValue = -999; }), {"1.1.1,2", "1.1.3,3"}},
        {"tps-missing.tps", dropWith([](ImportOptions& o) { o.negativeMissing = true; }),
         {"1.1.1,2", "1.1.2,1", "1.1.3,2", "1.1.3,3"}},
        // CSV: NA, NaN and an empty cell in any case, the user's code, negatives when asked.
        {"csv-missing.csv", dropWith(), {"1.1.1,2", "1.1.2,2", "1.1.3,1", "1.1.5,3"}},
        {"csv-missing.csv", dropWith([](ImportOptions& o) { o.missingValue = -999; }),
         {"1.1.1,2", "1.1.2,2", "1.1.3,1", "1.1.4,2", "1.1.5,3"}},
        {"csv-missing.csv", dropWith([](ImportOptions& o) { o.negativeMissing = true; }),
         {"1.1.1,2", "1.1.2,2", "1.1.3,1", "1.1.3,3", "1.1.4,2", "1.1.5,3"}},
        {"long-missing.csv", dropWith(), {"1.1.1,2", "1.1.2,2"}},
        {"wide-missing.tsv", dropWith(), {"1.1.1,2"}},
        // NTS: the code the header declares, in x or in y; declared and not used, nothing is missing.
        {"nts-missing-value.nts", dropWith(), {"1.1.2,2"}},
        {"nts-code-one-coordinate.nts", dropWith(), {"1.1.1,1", "1.1.3,2"}},
        {"nts-declared-unused.nts", dropWith(), {}},
        // Morphologika has no mark of its own: the user's code.
        {"morphologika-missing.txt", dropWith(), {}},
        {"morphologika-missing.txt", dropWith([](ImportOptions& o) { o.missingValue = 9999; }), {"1.1.1,2"}},
    };
    for (const Case& c : cases) {
        // Several cases share a fixture, so the trace adds the options that tell them apart.
        SCOPED_TRACE(c.fixture + (c.options.missingValue ? " --missing" : "") +
                     (c.options.negativeMissing ? " --negative-missing" : ""));
        const Imported r = importInputs({fixtureInput(c.fixture)}, c.options);
        // With nothing missing the table is an empty string, not a header without rows.
        EXPECT_EQ(r.missing, c.missing.empty() ? "" : table(c.missing));
    }
}

TEST(MissingValues, ANegativeCoordinateIsACoordinateUnlessSaidOtherwise) {
    // Neither a code nor negative marks are set here, so -999 and -1 come through as values. Only
    // 1.1.3 is left out, for its NA, and 1.1.4 keeps its number.
    const Imported tps = importInputs({fixtureInput("tps-missing.tps")}, dropWith());
    EXPECT_EQ(tps.data, pointsFile({{"1.1.1", {"1 2", "-999 -999", "3 1"}},
                                    {"1.1.2", {"-1 -1", "2 2", "4 0"}},
                                    {"1.1.4", {"1 1", "2 2", "3 0.5"}}}));
    // No choice of method is given and none is needed, since no value matches the code that the
    // header declares.
    const Imported nts = importInputs({fixtureInput("nts-declared-unused.nts")});
    EXPECT_EQ(nts.data, pointsFile({{"1.1.1", {"0 0", "-1 0", "0 1"}}, {"1.1.2", {"0 0", "2 -0.5", "0 2"}}}));
    EXPECT_TRUE(nts.missingSummary.empty());
}

TEST(MissingValues, WithoutAChoiceTheImportStopsWithATableOfThem) {
    const std::string choose =
        "choose what becomes of them: --estimate tps (a thin-plate spline from the complete specimens), --estimate "
        "regression (from the landmarks present, over the complete specimens) or --estimate drop (the specimens left "
        "out)";
    // Both marks are on at once to show which one is named: landmark 2 of 'a' is -999, which is
    // also negative, and the report gives the code.
    ImportOptions negative;
    negative.negativeMissing = true;
    negative.missingValue = -999;
    EXPECT_EQ(refusalOf({fixtureInput("tps-missing.tps")}, negative),
              "tps-missing.tps: 4 landmarks are missing in 3 specimens:\n"
                  "  file              line   specimen   key     landmark   marked by\n"
                  "  tps-missing.tps   3      'a'        1.1.1   2          --missing -999\n"
                  "  tps-missing.tps   7      'b'        1.1.2   1          --negative-missing\n"
                  "  tps-missing.tps   13     'c'        1.1.3   2          --negative-missing\n"
                  "  tps-missing.tps   14     'c'        1.1.3   3          'NA'\n" +
                  choose);
    // Keys count on across the files of one import: 'right' is 1.1.2 when its file is read alone,
    // but 1.1.5 here, after the three specimens of long-missing.csv. The message opens with the
    // name of the first file, and its totals cover both.
    EXPECT_EQ(refusalOf({fixtureInput("long-missing.csv"), fixtureInput("nts-missing-value.nts")}),
              "long-missing.csv: 3 landmarks are missing in 3 specimens:\n"
                  "  file                    line   specimen   key     landmark   marked by\n"
                  "  long-missing.csv        3      'a'        1.1.1   2          'NA'\n"
                  "  long-missing.csv        6      'b'        1.1.2   2          an empty field\n"
                  "  nts-missing-value.nts   4      'right'    1.1.5   2          the header's code -999\n" +
                  choose);
    // One landmark in one specimen takes the singular wording, and the columns are as wide as
    // their longest entry.
    EXPECT_EQ(refusalOf({fixtureInput("csv-na.csv")}),
              "csv-na.csv: 1 landmark is missing in 1 specimen:\n"
                  "  file         line   specimen   key     landmark   marked by\n"
                  "  csv-na.csv   3      'b'        1.1.2   1          'NA'\n" +
                  choose);
    // A text that is no number is refused even beside a missing one.
    EXPECT_EQ(refusalOf({{"x.csv", "id,x1,y1\na,NA,1O\n"}}),
              "x.csv:2: landmark 1 of specimen 'a': '1O' is not a number; correct the coordinate");
}

TEST(MissingValues, DroppedSpecimensAreReportedWithTheirFamily) {
    // The fixture has six specimens; 1.1.1, 1.1.2, 1.1.3 and 1.1.5 miss a landmark, which leaves
    // two in the single family.
    const Imported r = importInputs({fixtureInput("csv-missing.csv")}, dropWith());
    EXPECT_EQ(r.specimens, 2u);
    EXPECT_EQ(r.families, 1u);
    ASSERT_EQ(r.dropped.size(), 4u);
    const DroppedSpecimen& a = r.dropped[0];
    EXPECT_EQ(a.key, "1.1.1");
    EXPECT_EQ(a.family, "1.1");
    EXPECT_EQ(a.name, "'a'");
    EXPECT_EQ(a.file, "csv-missing.csv");
    EXPECT_EQ(a.line, 2);
    // Landmarks are numbered from 1 here, as in the table.
    EXPECT_EQ(a.landmarks, (std::vector<std::size_t>{2}));
    // This counts the family after all the drops, not after this one: six less four is 2.
    EXPECT_EQ(a.familyLeft, 2u);
    EXPECT_EQ(r.dropped[3].key, "1.1.5");
    // A tally holds the method, then the landmarks, then the specimens: four landmarks in four
    // specimens.
    EXPECT_EQ(r.missingSummary.tallies, (std::vector<missing::Tally>{{missing::Method::Drop, 4, 4}}));
    // The keys of the others stay: no specimen takes a dropped one's key.
    EXPECT_EQ(r.data, pointsFile({{"1.1.4", {"1 2", "-999 -999", "3 1"}}, {"1.1.6", {"1 2", "2 2", "3 1"}}}));
    // A specimen left out has no row in the keys table either.
    EXPECT_EQ(r.groups.find("\n1.1.1,"), std::string::npos) << r.groups;

    // A family every specimen of which is left out is gone.
    const Imported nts = importInputs({fixtureInput("nts-missing-value.nts")}, dropWith());
    ASSERT_EQ(nts.dropped.size(), 1u);
    EXPECT_EQ(nts.dropped[0].familyLeft, 1u);
    // Both specimens miss a value, 'a' by NA and 'b' by an empty last field, so the import is
    // refused rather than giving a dataset without specimens.
    EXPECT_EQ(refusalOf({{"all.csv", "id,x1,y1\na,NA,1\nb,2,\n"}}, dropWith()),
              "all.csv: every specimen misses a landmark, so --estimate drop leaves none; complete some of them");
}

// Four landmarks of one shape in three complete specimens (turned, scaled, moved), and a sheared
// fourth specimen without its last landmark: the spline puts it where the shear takes it, (3, 6).
TEST(MissingValues, EstimatedLandmarksGoIntoThePointsFileAndTheTable) {
    // The services have to be in place before the import and stay until the boxes are checked at
    // the end.
    Services services;
    const Imported r = importInputs({fixtureInput("tps-affine-missing.tps")}, estimating(missing::Method::Tps));
    EXPECT_EQ(r.missingSummary.tallies, (std::vector<missing::Tally>{{missing::Method::Tps, 1, 1}}));
    EXPECT_TRUE(r.dropped.empty());
    // rfind from position 0 that returns 0 is a test of the prefix. The coordinates are left out
    // of it because they are computed and may differ from 3 and 6 by rounding.
    ASSERT_EQ(r.missing.rfind("key,landmark,method,x,y\n1.2.1,4,tps,", 0), 0u) << r.missing;
    double x = 0, y = 0;
    // The header has no 'tps,', so the first match is the method of the row, and 4 steps over its
    // four characters to x. The test stops unless both numbers are read, as x and y would
    // otherwise still be 0.
    ASSERT_EQ(std::sscanf(r.missing.c_str() + r.missing.find("tps,") + 4, "%lf,%lf", &x, &y), 2) << r.missing;
    EXPECT_NEAR(x, 3, 1e-12);
    EXPECT_NEAR(y, 6, 1e-12);
    // The numbers read from the table are written out again and sought in the points file, so both
    // outputs must hold the same estimate to the last digit. The three landmarks before it must be
    // the ones that were read.
    EXPECT_NE(r.data.find("1.2.1\r\n0 0\r\n2 0\r\n3 2\r\n" + shortestText(x) + " " + shortestText(y) + "\r\n"),
              std::string::npos)
        << r.data;

    const Imported byRegression =
        importInputs({fixtureInput("tps-affine-missing.tps")}, estimating(missing::Method::Regression));
    // Only the row's key, landmark and method are checked for the regression, not where it puts
    // the landmark.
    EXPECT_EQ(byRegression.missing.rfind("key,landmark,method,x,y\n1.2.1,4,regression,", 0), 0u) << byRegression.missing;
    EXPECT_TRUE(services.ui.boxes.empty());
}

TEST(MissingValues, AnEstimateRefusedNamesTheFileAndTheSpecimen) {
    Services services;
    // No code is set, so only the NA of 1.1.3 is missing. The other three specimens are complete
    // and suffice as reference; the refusal comes from the specimen itself, which has two
    // landmarks left where three are needed.
    EXPECT_EQ(refusalOf({fixtureInput("tps-missing.tps")}, estimating(missing::Method::Tps)),
              "tps-missing.tps:11: specimen 1.1.3 has 2 of its 3 landmarks; the missing ones cannot be estimated from "
              "fewer than 3: leave the specimen out or complete it");
    // This is the opposite case: 'c' has three of its four landmarks, enough for itself, but only
    // 'a' and 'b' are complete and the reference needs three.
    EXPECT_EQ(refusalOf({{"few.csv", "id,x1,y1,x2,y2,x3,y3,x4,y4\na,0,0,1,0,1,1,0,1\nb,0,0,2,0,2,2,0,2\n"
                                     "c,0,0,1,0,NA,NA,0,1\n"}},
                        estimating(missing::Method::Regression)),
              "few.csv: 2 specimens have every landmark; estimating the missing ones needs at least 3 "
              "complete specimens as reference: leave the incomplete specimens out");
}

// The files of an import with missing landmarks, and the table read back beside the points file.
class MissingTable : public ::testing::Test {
protected:
    // Runs before each test, so each starts from a new directory with a points file and a table
    // that belong together, and may spoil either.
    void SetUp() override {
        out = dir.file("out.txt");
        imported = importFiles({fixture("tps-affine-missing.tps")}, out, estimating(missing::Method::Tps));
    }
    // Loads the points file afresh at every call. The result is returned by value because the data
    // object that holds it ends with the function.
    T_MetaPopulation opened() {
        KERVANO_DATA data;
        i16 kind = 0;
        data.LoadDataFile(out, kind);
        EXPECT_EQ(kind, filekind::Points);
        return data.store().MetaPopulation.at(0);
    }
    // Puts the given text in place of the table that SetUp wrote and reads it against the points
    // file. An empty result means that the table was accepted.
    std::string refusalOfRecord(const std::string& table) {
        dir.write("out.missing.csv", table);
        try {
            readMissingRecord(out, opened());
        } catch (const ExchangeError& e) {
            return e.what();
        }
        return "";
    }

    // Members are built before SetUp runs, so the services are already in place for its import;
    // declared first, they are also destroyed last.
    Services services;
    test_support::ScratchDir dir;
    std::string out;
    Imported imported;
};

TEST_F(MissingTable, IsWrittenBesideThePointsFileAndReadBackWhenItIsOpened) {
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.groups.csv", "out.missing.csv", "out.txt"}));
    // The file must hold the same bytes as the result in memory, which lets later tests build
    // their tables from imported.missing.
    EXPECT_EQ(test_support::readBytes(missingPath(out)), imported.missing);
    const auto record = readMissingRecord(out, opened());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, missingPath(out));
    EXPECT_EQ(record->summary.tallies, (std::vector<missing::Tally>{{missing::Method::Tps, 1, 1}}));
    EXPECT_EQ(record->estimated, (std::vector<std::pair<std::string, std::size_t>>{{"0.1.2.1", 3}}));
    // Having no table is no error: for '-' and for a name with no table beside it the result is
    // empty, and nothing is thrown.
    EXPECT_EQ(readMissingRecord("-", opened()), std::nullopt);
    EXPECT_EQ(readMissingRecord(dir.file("other.txt"), opened()), std::nullopt);
}

TEST_F(MissingTable, AnImportWithNothingMissingRemovesAnEarlierOne) {
    // SetUp left out.missing.csv beside this same output. Were it to stay, it would describe
    // points that the new import has replaced.
    importFiles({fixture("nts-declared-unused.nts")}, out, {});
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.groups.csv", "out.txt"}));
    // Nor may the table be one of the inputs.
    const std::string input = dir.write("in.missing.csv", "id,x1,y1\na,1,2\n");
    try {
        // The output in.txt has in.missing.csv as its table, which is the input here. The input
        // misses nothing, so there would be no table to write, yet the import is refused.
        importFiles({input}, dir.file("in.txt"), {});
        ADD_FAILURE() << "not refused";
    } catch (const ExchangeError& e) {
        EXPECT_EQ(std::string(e.what()), input + ": is one of the inputs; write the output to a new name, the input stays as it is");
    }
}

TEST_F(MissingTable, IsBelievedOnlyWhenItDescribesThePointsFile) {
    const std::string other = "; the table describes another points file than " + out + ": import again, or remove the table";
    // The row as written, without the header but with its line feed, so that cases can append it
    // or put it under another header.
    const std::string row = imported.missing.substr(imported.missing.find('\n') + 1);
    // key, landmark, method, x, y of the one estimate.
    std::vector<std::string> estimate(1);
    // Splits the row at its commas, without the line feed at the end. The coordinates are needed
    // as text because a refusal quotes them as the points file has them.
    for (const char c : row.substr(0, row.size() - 1)) {
        if (c == ',')
            estimate.emplace_back();
        else
            estimate.back().push_back(c);
    }
    ASSERT_EQ(estimate.size(), 5u);
    struct Case {
        const char* what;
        std::string table;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"as written", imported.missing, ""},
        {"CR LF and a blank line", "key,landmark,method,x,y\r\n\r\n" + row, ""},
        {"another estimate", "key,landmark,method,x,y\n1.2.1,4,tps,3,6.5\n",
         missingPath(out) + ":2: landmark 4 of 1.2.1 is (3, 6.5) here but (" + estimate[3] + ", " + estimate[4] + ") in " +
             out + other},
        {"an individual the points file lacks", "key,landmark,method,x,y\n1.3.1,4,tps,3,6\n",
         missingPath(out) + ":2: individual 1.3.1 is not in " + out + other},
        {"a landmark beyond the points", "key,landmark,method,x,y\n1.2.1,5,tps,3,6\n",
         missingPath(out) + ":2: individual 1.2.1 has 4 landmarks in " + out + ", not 5" + other},
        {"a specimen left out that is there", "key,landmark,method,x,y\n1.1.2,1,drop,NA,NA\n",
         missingPath(out) + ":2: 1.1.2 was left out for its missing landmarks, but " + out + " holds it" + other},
        {"a row twice", imported.missing + row, missingPath(out) + ":3: landmark 4 of 1.2.1 again; keep one row for it"},
        {"no table", "id,x1,y1\n", missingPath(out) + ":1: the first line is not 'key,landmark,method,x,y'; this is no "
                                                      "table of missing landmarks: rename or remove it"},
        {"an empty file", "", missingPath(out) + ": is empty; this is no table of missing landmarks: remove it"},
        {"a row of another kind", "key,landmark,method,x,y\n1.2.1,4,guess,3,6\n",
         missingPath(out) + ":2: '1.2.1,4,guess,3,6' is not a row 'key,landmark,method,x,y' (x and y NA for a specimen "
                            "left out); correct it or remove the table"},
        {"an estimate without coordinates", "key,landmark,method,x,y\n1.2.1,4,tps,NA,NA\n",
         missingPath(out) + ":2: '1.2.1,4,tps,NA,NA' is not a row 'key,landmark,method,x,y' (x and y NA for a specimen "
                            "left out); correct it or remove the table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalOfRecord(c.table), c.refusal);
    }
    // Specimens left out are counted beside the estimates.
    dir.write("out.missing.csv", imported.missing + "2.1.1,1,drop,NA,NA\n2.1.1,3,drop,NA,NA\n");
    // 2.1.1 is not in the points file, which agrees with its having been left out. Its two rows
    // count as two landmarks of one specimen.
    EXPECT_EQ(readMissingRecord(out, opened())->summary.tallies,
              (std::vector<missing::Tally>{{missing::Method::Tps, 1, 1}, {missing::Method::Drop, 2, 1}}));
}

}  // namespace
}  // namespace kervano::exchange::testing
