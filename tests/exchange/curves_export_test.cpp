// Landmark data with curves out again: the TPS curves that give a dataset's curves back to import,
// written as CURVES= blocks, and the points file of a dataset, which the data library reads back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "global/global.h"
#include "morphometry/semilandmarks/semilandmarks.h"
#include "platform/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace kervano::exchange {
namespace {

// Two specimens of one family with the given number of landmarks, all different.
T_MetaPopulation dataset(int landmarks) {
    T_MetaPopulation d;
    d.Key = "0";
    d.Population.push_back({"0.1", {{"0.1.1", {}}}});
    for (int i = 1; i <= 2; ++i) {
        T_Individual2 ind{"0.1.1." + std::to_string(i), {}};
        // x is exact in binary, but y holds thirds that are not, so the same doubles come back
        // only from a file with enough digits. For i = 1 and k = 1 the point is 1.125 and 0.5 -
        // 1/3, written 0.16666666666666669.
        for (int k = 0; k < landmarks; ++k) ind.Points.push_back({k + 0.125 * i, k * k * 0.5 - i / 3.0});
        d.Population[0].Family[0].Individual.push_back(ind);
    }
    return d;
}

TEST(TpsCurves, OnlyOpenCurvesOneAfterAnotherAfterTheFixedLandmarksAreTpsCurves) {
    struct Case {
        const char* name;
        DataNotes notes;
        int landmarks;
        std::optional<std::vector<int>> sizes;
    };
    // The notes list the curves as landmark indexes from 0, each with a closed flag, and then the
    // indexes that slide. In the first case 0 and 1 are fixed, and 3, 6 and 7 slide as the
    // interior points of the curves 2 to 4 and 5 to 8. The sizes are 3 and 4, and 2 + 3 + 4 uses
    // up all 9 landmarks.
    const std::vector<Case> cases = {
        {"two curves after two fixed", {{}, {{{2, 3, 4}, false}, {{5, 6, 7, 8}, false}}, {3, 6, 7}}, 9, std::vector<int>{3, 4}},
        {"no fixed landmarks", {{}, {{{0, 1, 2}, false}}, {1}}, 3, std::vector<int>{3}},
        {"no curves", {}, 9, std::nullopt},
        {"a closed curve", {{}, {{{2, 3, 4}, true}}, {3, 4}}, 5, std::nullopt},
        {"a gap between the curves", {{}, {{{2, 3, 4}, false}, {{6, 7, 8}, false}}, {3, 7}}, 9, std::nullopt},
        {"landmarks after the last curve", {{}, {{{2, 3, 4}, false}}, {3}}, 6, std::nullopt},
        {"points out of order", {{}, {{{2, 4, 3}, false}}, {4}}, 5, std::nullopt},
        {"an end that slides", {{}, {{{2, 3, 4}, false}}, {3, 4}}, 5, std::nullopt},
        {"an interior point fixed", {{}, {{{2, 3, 4, 5}, false}}, {3}}, 6, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tpsCurves(c.notes, c.landmarks), c.sizes);
    }
}

TEST(TpsCurves, CurvesWrittenAsBlocksImportBackToTheSameTableAndPoints) {
    const T_MetaPopulation d = dataset(9);
    // The curve sizes take the last 3 + 4 of the 9 landmarks, which leaves LM=2.
    const std::string tps = tpsText(d, nullptr, {3, 4});
    EXPECT_EQ(tps.substr(0, tps.find('\n', tps.find("POINTS=3")) + 1),
              "LM=2\n0.125 -0.3333333333333333\n1.125 0.16666666666666669\nCURVES=2\nPOINTS=3\n");
    const Imported back = importInputs({{"back.tps", tps}});
    const Imported plain = importInputs({{"plain.tps", tpsText(d)}});
    EXPECT_EQ(back.data, plain.data) << "the same points, in the same order";
    // The table counts landmarks from 1 and has one row for each interior point: the curve 3 to 5
    // gives one row, the curve 6 to 9 gives two.
    EXPECT_EQ(back.curves, "before,slider,after\n3,4,5\n6,7,8\n7,8,9\n");
    EXPECT_EQ(plain.curves, "");
    EXPECT_THROW(tpsText(dataset(5), nullptr, {3, 4}), ExchangeError) << "more points on curves than landmarks";
}

TEST(PointsFile, TheDataLibraryReadsTheDatasetBackExactly) {
    const T_MetaPopulation d = dataset(4);
    const std::string text = pointsFileText(d);
    EXPECT_EQ(text.substr(0, text.find("1.1.2")),
              "[KERVANO-POINTS]\r\n1.1.1\r\n0.125 -0.3333333333333333\r\n1.125 0.16666666666666669\r\n"
              "2.125 1.6666666666666667\r\n3.125 4.166666666666667\r\n");
    test_support::ScratchDir dir;
    const std::string path = dir.write("points.txt", text);
    RecordingUi ui;
    ScopedServices quiet(&ui, nullptr);
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(path, kind);
    ASSERT_EQ(kind, filekind::Points);
    T_MetaPopulation read = data.store().MetaPopulation.at(0);
    // The loaded File is replaced by that of d, which dataset() does not set, so the comparison
    // covers everything else.
    read.File = d.File;
    EXPECT_EQ(read, d);
}

}  // namespace
}  // namespace kervano::exchange
