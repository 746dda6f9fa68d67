// Every refusal of the import: its whole message (the file, the line, what to do), and nothing
// written.
#include <gtest/gtest.h>

#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

// Compares whole messages, so a change in wording, in a line number or in the width of a column
// fails here and has to be made in the expected text too.
TEST(Refusals, EachWithItsFileLineAndRemedy) {
    struct Case {
        std::string fixture;
        ImportOptions options;
        std::string message;
    };
    ImportOptions negativeMissing;
    negativeMissing.negativeMissing = true;
    ImportOptions scale;
    scale.applyScale = true;
    const std::vector<Case> cases{
        {"tps-differing-counts.tps", {},
         "tps-differing-counts.tps: specimens differ in their number of landmarks; most have 3, these do not:\n"
         "  specimen   line                          landmarks\n"
         "  'b'        tps-differing-counts.tps:6    2\n"
         "  'd'        tps-differing-counts.tps:15   4\n"
         "give every specimen the same landmarks in the same order, or leave these out"},
        // The same count of landmarks, split otherwise between the curves: no curves table fits both.
        {"tps-curves-differ.tps", {},
         "tps-curves-differ.tps:19: specimen 'b' has 2 curves of 3 and 4 points where specimen 'a' "
         "(tps-curves-differ.tps:1) has 2 curves of 4 and 3 points; one curves table serves every specimen: give each "
         "the same curves with the same numbers of points, or import with --no-curves"},
        {"tps-negative.tps", negativeMissing,
         "tps-negative.tps: 1 landmark is missing in 1 specimen:\n"
         "  file               line   specimen   key     landmark   marked by\n"
         "  tps-negative.tps   3      'a'        1.1.1   2          --negative-missing\n"
         "choose what becomes of them: --estimate tps (a thin-plate spline from the complete specimens), --estimate "
         "regression (from the landmarks present, over the complete specimens) or --estimate drop (the specimens "
         "left out)"},
        {"tps-lm-too-large.tps", {}, "tps-lm-too-large.tps:1: LM= '32768' is more than 32 767, the most Kervano holds; check it"},
        {"tps-truncated.tps", {},
         "tps-truncated.tps:1: the file ends after 2 of the 3 points LM=3 announces; the file may be cut short: "
         "complete it or correct the count"},
        {"tps-mixed-line-ends.tps", scale,
         "tps-mixed-line-ends.tps:1: specimen 'a' has no SCALE= value to apply; give every specimen one or leave out "
         "--apply-scale"},
        {"kervano-duplicate-key.txt", {},
         "kervano-duplicate-key.txt:4: specimen '1.1.1' has the key 1.1.1 of specimen '1.1.1' "
         "(kervano-duplicate-key.txt:2); give each specimen its own key in its id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // refusalOf gives the text of the refusal, and an empty string when the import goes
        // through.
        EXPECT_EQ(refusalOf({fixtureInput(c.fixture)}, c.options), c.message);
    }
    // Negative coordinates are ordinary values unless they are said to mark missing landmarks.
    EXPECT_EQ(refusalOf({fixtureInput("tps-negative.tps")}), "");
    // Without their curves the specimens of differing curves are alike.
    ImportOptions noCurves;
    noCurves.curves = false;
    // The empty string shows that leaving out the curves, the way out that the message above
    // offers, does work for this file.
    EXPECT_EQ(refusalOf({fixtureInput("tps-curves-differ.tps")}, noCurves), "");
}

TEST(Refusals, CountsBeyondSixteenBits) {
    std::string atLimit, beyond;
    for (int k = 0; k < 32767; ++k) atLimit += "LM=1\n0 0\n";
    beyond = atLimit + "LM=1\n0 0\n";
    // The limit itself is allowed: 32767 is the largest value of a signed 16-bit number.
    EXPECT_EQ(importInputs({{"n.tps", atLimit}}, {}).specimens, 32767u);
    EXPECT_EQ(refusalOf({{"n.tps", beyond}}),
              "n.tps:65535: more than 32 767 specimens; Kervano holds at most 32 767 in a dataset: split the data");
    // The limit holds across files.
    EXPECT_EQ(refusalOf({{"a.tps", atLimit}, {"b.tps", "LM=1\n0 0\n"}}),
              "b.tps:1: more than 32 767 specimens; Kervano holds at most 32 767 in a dataset: split the data");

    // A single row without column names: the id 'a' and 32767 pairs of coordinates. One pair more
    // is refused below.
    std::string wide = "a";
    for (int k = 0; k < 32767; ++k) wide += ",0,0";
    EXPECT_EQ(importInputs({{"w.csv", wide + "\n"}}, {}).landmarks, 32767u);
    EXPECT_EQ(refusalOf({{"w.csv", wide + ",0,0\n"}}),
              "w.csv:1: specimen 'a' has more than 32 767 landmarks, more than Kervano holds; check the file");
    // There is nothing after the header, yet the refusal is about the count, so the count is
    // checked before any rows are looked for.
    EXPECT_EQ(refusalOf({{"n.nts", "1 32768 2 0\n"}}),
              "n.nts:1: the header's row count '32768' is more than 32 767, the most Kervano holds; check it");
    // This count is too large even for 64 bits; it has to get the same refusal as 32768 would, not
    // wrap round to a small number.
    EXPECT_EQ(refusalOf({{"m.txt", "[individuals]\n99999999999999999999\n"}}),
              "m.txt:2: [individuals] '99999999999999999999' is more than 32 767, the most Kervano holds; check it");
}

TEST(Refusals, NothingIsWritten) {
    test_support::ScratchDir dir;
    // The output exists beforehand, so the test can tell a file left alone from one emptied or
    // replaced.
    const std::string out = dir.write("out.txt", "what was there\r\n");
    // The first import fails on a missing landmark for which no method is chosen, the second on
    // landmark counts that differ. One aims at an existing file, the other at a new name.
    EXPECT_THROW(importFiles({fixture("csv-na.csv")}, out, {}), ExchangeError);
    EXPECT_THROW(importFiles({fixture("tps-differing-counts.tps")}, dir.file("new.txt"), {}), ExchangeError);
    // Neither new.txt nor a keys table may appear, nor any other file left over from the attempt.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(test_support::readBytes(out), "what was there\r\n");
}

TEST(Refusals, AnOutputThatIsAnInput) {
    test_support::ScratchDir dir;
    // The inputs are copies in the scratch directory, so an import that did write over its input
    // would not harm the fixtures.
    const std::string tps = dir.write("data.tps", test_support::readBytes(fixture("tps-negative.tps")));
    const std::string groups = dir.write("data.groups.csv", test_support::readBytes(fixture("wide.csv")));
    // The second name reaches the same file by another spelling, so comparing the names as text
    // would not be enough. The message repeats the name as it was given.
    for (const std::string& out : {tps, dir.path() + "/./data.tps"}) {
        SCOPED_TRACE(out);
        try {
            importFiles({tps}, out, {});
            ADD_FAILURE() << "not refused";
        } catch (const ExchangeError& e) {
            EXPECT_EQ(std::string(e.what()), out + ": is one of the inputs; write the output to a new name, the input "
                                                   "stays as it is");
        }
    }
    // The keys table beside the output would replace the input.
    EXPECT_THROW(importFiles({groups}, dir.file("data.txt"), {}), ExchangeError);
    // A refusal is not enough: both inputs must also still have the bytes of the fixtures they
    // were copied from.
    EXPECT_EQ(test_support::readBytes(tps), test_support::readBytes(fixture("tps-negative.tps")));
    EXPECT_EQ(test_support::readBytes(groups), test_support::readBytes(fixture("wide.csv")));
    // data.txt is absent too: when the keys table may not be written, the points file is not
    // written either.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"data.groups.csv", "data.tps"}));
}

}  // namespace
}  // namespace kervano::exchange::testing
