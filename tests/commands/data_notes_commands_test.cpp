// The notes of the data through the commands: the slide and resample commands put their dataset in
// place and say what they did; every report a command writes starts with the notes' lines and is
// otherwise the report written without them, byte for byte.
#include <gtest/gtest.h>

#include "genetics/commands/genetics_commands.h"
#include "morphometry/commands/morphometry_commands.h"
#include "platform/recording_ui.h"
#include "tests/commands/store_builder.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

namespace sl = semilandmarks;
using test_support::readBytes;

// Each test starts from one landmark dataset and one phenotype dataset in the store. The copies in
// dataset_ and phenotypes_ stay unchanged: tests compare against them and put them back into data_
// after a command has altered it.
class DataNotesCommands : public ::testing::Test {
protected:
    DataNotesCommands() : system_(dir_.folder(), dir_.path()), services_(&ui_, &system_) {
        dataset_ = test_support::landmarkDataset(2, 3, 4, 6);
        phenotypes_ = test_support::phenotypeDataset(2, 3, 4, 2);
        test_support::putStore(data_, {dataset_}, {phenotypes_});
        // dblALFA is not a member of the fixture, so a value left by other code in the same
        // process would carry over. Setting it here gives every test of the fixture the same
        // starting value.
        dblALFA = 0.0;
    }
    // Returned by value, so a test can keep the result as a snapshot and compare it with the store
    // after a command has run.
    T_MetaData store() const { return data_.MetaData().as<T_MetaData>(); }
    std::string file(const char* name) const { return dir_.file(name); }

    // Members are initialised in the order of declaration, whatever the initialiser list says.
    // system_ is built from dir_, and services_ takes the addresses of ui_ and system_, so these
    // must stay above it; destruction then runs in reverse and services_ goes before what it
    // points to.
    test_support::ScratchDir dir_;
    RecordingUi ui_;
    FixedSystem system_;
    ScopedServices services_;
    KERVANO_DATA data_;
    T_MetaPopulation dataset_;
    T_MetaPhenoPop phenotypes_;
};

// Landmark 3 slides between 2 and 4, landmark 5 between 4 and 6.
sl::CurvesTable table() { return sl::readCurvesTable("before,slider,after\n2,3,4\n4,5,6\n", "curves.csv"); }

TEST_F(DataNotesCommands, TheSlidDatasetTakesThePlaceOfTheLandmarksAndTheNotesSayWhatSlid) {
    for (const auto criterion : {sl::SlideCriterion::BendingEnergy, sl::SlideCriterion::Procrustes}) {
        SCOPED_TRACE(sl::criterionName(criterion));
        // The previous pass left slid landmarks in the store. Without this reset the second
        // criterion would slide those, while the expected result below is computed from the
        // original dataset_.
        test_support::putStore(data_, {dataset_}, {phenotypes_});
        ui_.pointerChanges.clear();
        const sl::SlideOptions options{criterion, false, 1};
        const SlideRun run = runSlideCommand(data_, "0", table(), options, DataNotes{{"Earlier: a fact"}, {}, {}});
        ASSERT_TRUE(run.status.completed()) << run.status.reason;

        // The expected result comes from the core function applied to the untouched copy, so the
        // test ties the command to the core and holds no coordinates of its own.
        const sl::SlidDataset expected = sl::slideSemilandmarks(dataset_, table(), options);
        ASSERT_EQ(store().MetaPopulation.size(), 1u);
        EXPECT_EQ(store().MetaPopulation[0], expected.dataset);
        EXPECT_EQ(store().MetaPhenoPop, std::vector<T_MetaPhenoPop>{phenotypes_}) << "the phenotypes stay";
        EXPECT_EQ(run.summary.sliders, 2);
        EXPECT_EQ(run.summary.iterations, expected.summary.iterations);
        EXPECT_EQ(run.notes.reportLines,
                  (std::vector<std::string>{"Earlier: a fact", "Semilandmarks: " + sl::describeSlide(expected.summary)}));
        // Two curves, 2-3-4 and 4-5-6: a chain goes on only from slider to slider.
        EXPECT_EQ(run.notes.curves, (std::vector<LandmarkCurve>{{{1, 2, 3}, false}, {{3, 4, 5}, false}}));
        // The notes count landmarks from 0 and the table from 1: the sliders 3 and 5 become 2 and
        // 4, just as the row 2,3,4 becomes the curve 1,2,3.
        EXPECT_EQ(run.notes.sliders, (std::vector<int>{2, 4}));
        EXPECT_EQ(ui_.pointerChanges, (std::vector<int>{pointer::Hourglass, pointer::Default}));
    }
}

TEST_F(DataNotesCommands, ARefusedTableOrAnUnknownDatasetLeavesTheDataAsTheyWere) {
    const T_MetaData before = store();
    const SlideRun beyond = runSlideCommand(
        data_, "0", sl::readCurvesTable("before,slider,after\n2,3,4\n8,9,10\n", "bad.csv"), {}, {{"kept?"}, {}, {}});
    EXPECT_EQ(beyond.status.end, RunEnd::Stopped);
    EXPECT_EQ(beyond.status.reason.rfind("bad.csv:3: ", 0), 0u) << beyond.status.reason;
    // A stopped run returns empty notes, not the ones passed in, so a caller has to keep its own
    // notes when the run did not complete.
    EXPECT_EQ(beyond.notes, DataNotes{});
    EXPECT_EQ(store(), before);

    const SlideRun missing = runResampleCommand(data_, "7", table(), 5, "new.csv");
    EXPECT_EQ(missing.status.end, RunEnd::Stopped);
    EXPECT_FALSE(missing.status.reason.empty());
    EXPECT_EQ(store(), before);
}

TEST_F(DataNotesCommands, ResamplingPutsTheResampledDatasetInPlaceWithItsNewTable) {
    const SlideRun run = runResampleCommand(data_, "0", table(), 5, "new.csv", DataNotes{{"A fact"}, {}, {}});
    ASSERT_TRUE(run.status.completed()) << run.status.reason;
    const sl::ResampledCurves expected = sl::resampleCurves(dataset_, table(), 5, "new.csv");
    EXPECT_EQ(store().MetaPopulation[0], expected.dataset);
    EXPECT_EQ(sl::curvesTableText(run.curves), sl::curvesTableText(expected.curves));
    EXPECT_EQ(run.notes.reportLines, std::vector<std::string>{"A fact"}) << "resampling slides nothing";
    // Landmarks 1 and 2, the three new points of the first curve, landmark 4, the three of the
    // second, landmark 6.
    EXPECT_EQ(run.notes.curves, (std::vector<LandmarkCurve>{{{1, 2, 3, 4, 5}, false}, {{5, 6, 7, 8, 9}, false}}));
    // Five points per curve include both ends, so three new ones lie between them. Landmark 1 is
    // index 0, the first curve takes 1 to 5 and the second 5 to 9. Index 5, the old landmark 4,
    // ends one curve and begins the other, so it is fixed and missing from the sliders.
    EXPECT_EQ(run.notes.sliders, (std::vector<int>{2, 3, 4, 6, 7, 8}));
}

TEST_F(DataNotesCommands, EveryMorphometryReportStartsWithTheNotesAndIsOtherwiseTheSame) {
    const DataNotes notes{{"First note", "Second note"}, {{{0, 1, 2}, false}}, {1}};
    for (const char* command : {kCommandDistances, kCommandRwa, kCommandUniform}) {
        SCOPED_TRACE(command);
        test_support::putStore(data_, {dataset_}, {phenotypes_});
        ui_.savePaths = {file("plain.txt")};
        ASSERT_TRUE(blnRunMorphometryCommand(data_, command, "D0", false, dir_.path()).status.handedBack());
        // The first run handed its results back to the store. The second must start from the same
        // data, or the reports could differ by more than the notes.
        test_support::putStore(data_, {dataset_}, {phenotypes_});
        ui_.savePaths = {file("noted.txt")};
        const MorphometryRun run = blnRunMorphometryCommand(data_, command, "D0", false, dir_.path(), true, notes);
        ASSERT_TRUE(run.status.handedBack()) << run.status.reason;
        const std::string expected = "First note\r\nSecond note\r\n" + readBytes(file("plain.txt"));
        EXPECT_EQ(readBytes(file("noted.txt")), expected);
        EXPECT_EQ(run.pane, "\r\n" + expected);
        EXPECT_EQ(run.notes, notes) << "the pictures take the curves from the run";
    }
}

TEST_F(DataNotesCommands, AShapeScoreBlockStartsWithTheNotesAfterItsEmptyLines) {
    const T_MetaPhenoPop scores = test_support::phenotypeDataset(2, 3, 3, 4, kScoreDatasetType);
    const DataNotes notes{{"A note"}, {}, {}};
    for (const char* name : {"plain.txt", "noted.txt"}) {
        ASSERT_TRUE(runNestedAnova(file(name), scores, kDesignHalf, 1).status.completed());
    }
    // The length after the first analysis is the offset at which the second block begins, since
    // the next run appends to the same file.
    const std::size_t first = readBytes(file("plain.txt")).size();
    ASSERT_TRUE(runNestedAnova(file("plain.txt"), scores, kDesignHalf, 2).status.completed());
    const AnovaRun run = runNestedAnova(file("noted.txt"), scores, kDesignHalf, 2, false, true, notes);
    ASSERT_TRUE(run.status.completed()) << run.status.reason;

    std::string expected = readBytes(file("plain.txt"));
    ASSERT_EQ(expected.compare(first, 4, "\r\n\r\n"), 0) << "a block starts after two empty lines";
    // The four bytes skipped are the two line ends checked above, so the note lands between the
    // empty lines and the block's own text. The first block was written without notes and stays as
    // it was.
    expected.insert(first + 4, "A note\r\n");
    EXPECT_EQ(readBytes(file("noted.txt")), expected);
    EXPECT_EQ(run.pane, "\r\n" + expected);
}

TEST_F(DataNotesCommands, MeasuredValuesAndTheGMatrixReportsStartWithTheNotes) {
    T_MetaPhenoPop values = test_support::phenotypeDataset(2, 4, 4, 2);
    // A second value of its own, so that the two are not proportional.
    unsigned serial = 7;
    // A generator with a fixed start gives the same values on every run, and unsigned overflow
    // wraps by definition. The remainder is taken before the division, so values run from 0.00 to
    // 9.99: with 32-bit unsigned, 7 becomes 3429651764, whose last three digits give 7.64.
    for (T_PhenoPop& p : values.PhenoPop)
        for (T_PhenoFam& f : p.PhenoFam)
            for (T_PhenoIndiv2& i : f.PhenoIndiv) i.Phenotypes[1].Value = (serial = serial * 1103515245u + 12345u) % 1000 / 100.0;
    const DataNotes notes{{"A note"}, {}, {}};
    ASSERT_TRUE(runNestedAnova(file("plain.txt"), values, kDesignFull, 1).status.completed());
    ASSERT_TRUE(runNestedAnova(file("noted.txt"), values, kDesignFull, 1, false, true, notes).status.completed());
    EXPECT_EQ(readBytes(file("noted.txt")), "A note\r\n" + readBytes(file("plain.txt")));

    GMatrixOptions options;
    options.bootstrap = 0;
    const GMatrixRun plain = runGMatrix(file("g-plain.txt"), "", values, options, dir_.path());
    ASSERT_TRUE(plain.status.completed()) << (ui_.boxes.empty() ? "" : ui_.boxes.back().text);
    const GMatrixRun g = runGMatrix(file("g-noted.txt"), "", values, options, dir_.path(), true, notes);
    ASSERT_TRUE(g.status.completed()) << g.status.reason;
    EXPECT_EQ(readBytes(file("g-noted.txt")), "A note\r\n" + readBytes(file("g-plain.txt")));
    EXPECT_EQ(g.notes, notes);
}

TEST_F(DataNotesCommands, AReportThatCannotTakeItsNotesIsNotWrittenAndNothingIsHandedBack) {
    ui_.savePaths = {file("plain.txt")};
    ASSERT_TRUE(blnRunMorphometryCommand(data_, kCommandUniform, "D0", false, dir_.path()).status.handedBack());
    test_support::putStore(data_, {dataset_}, {phenotypes_});
    ui_.savePaths = {file("noted.txt")};
    // The report itself goes out; replacing it with its notes finds the disk full.
    FailingWrites full(readBytes(file("plain.txt")).size());
    ScopedServices failing(&ui_, &full);
    const MorphometryRun run =
        blnRunMorphometryCommand(data_, kCommandUniform, "D0", false, dir_.path(), true, {{"A note"}, {}, {}});
    EXPECT_EQ(run.status.end, RunEnd::NotWritten);
    EXPECT_NE(run.status.reason.find("noted.txt"), std::string::npos) << run.status.reason;
    // A successful run of this command hands its results back, as the first one did, so unchanged
    // phenotypes show that the failure was met before that step.
    EXPECT_EQ(store().MetaPhenoPop, std::vector<T_MetaPhenoPop>{phenotypes_}) << "nothing handed back";
}

TEST_F(DataNotesCommands, TheProcrustesAnovaReportStartsWithTheNotesAndItsTableHasNone) {
    ProcAnovaOptions options;
    options.permutations = 9;
    ASSERT_TRUE(runProcrustesAnova(file("plain.txt"), file("plain.csv"), dataset_, options).status.completed());
    const DataNotes notes{{"First note", "Second note"}, {}, {}};
    const ProcAnovaRun run = runProcrustesAnova(file("noted.txt"), file("noted.csv"), dataset_, options, {}, true, notes);
    ASSERT_TRUE(run.status.completed()) << run.status.reason;
    const std::string expected = "First note\r\nSecond note\r\n" + readBytes(file("plain.txt"));
    EXPECT_EQ(readBytes(file("noted.txt")), expected);
    EXPECT_EQ(run.pane, "\r\n" + expected);
    EXPECT_EQ(readBytes(file("noted.csv")), readBytes(file("plain.csv")));

    // The button hands its notes on the same way.
    ui_.savePaths = {file("button.txt")};
    const ProcAnovaRun button = blnRunProcAnovaCommand(data_, "D0", false, {}, notes);
    ASSERT_TRUE(button.status.completed()) << button.status.reason;
    // Only the beginning is compared, because the button runs with default options and not with
    // the 9 permutations used above.
    EXPECT_EQ(readBytes(file("button.txt")).rfind("First note\r\nSecond note\r\n[KERVANO - PROCRUSTES ANOVA]\r\n", 0), 0u);
}

TEST_F(DataNotesCommands, AProcrustesAnovaReportThatCannotTakeItsNotesEndsTheRunUnwritten) {
    ProcAnovaOptions options;
    options.permutations = 0;
    ASSERT_TRUE(runProcrustesAnova(file("plain.txt"), file("plain.csv"), dataset_, options).status.completed());
    // The report and the table go out; replacing the report with its notes finds the disk full.
    FailingWrites full(readBytes(file("plain.txt")).size() + readBytes(file("plain.csv")).size());
    ProcAnovaRun run;
    {
        // The inner scope puts the failing services out of use before the checks, while run is
        // declared outside it to survive.
        ScopedServices failing(&ui_, &full);
        run = runProcrustesAnova(file("noted.txt"), file("noted.csv"), dataset_, options, {}, true, {{"A note"}, {}, {}});
    }
    EXPECT_EQ(run.status.end, RunEnd::NotWritten);
    EXPECT_NE(run.status.reason.find("noted.txt"), std::string::npos) << run.status.reason;
    // No pane text is returned, although the report without its note remains on disk.
    EXPECT_FALSE(run.pane.has_value());
    EXPECT_EQ(readBytes(file("noted.txt")).rfind("[KERVANO - PROCRUSTES ANOVA]\r\n", 0), 0u) << "whole, without its note";
}

TEST(PhenotypeNotes, TheValuesTakeTheNotesOfTheLandmarksTheyWereMadeFrom) {
    // The cases below hold references to these three, so they must outlive the table. values
    // stands for the notes the phenotype data had before the command.
    const DataNotes landmarks{{"Slid"}, {{{0, 1, 2}, false}}, {1}}, values{{"Other"}, {}, {}}, none{};
    struct Case {
        const char* command;
        bool hadPhenotypes;
        const DataNotes& landmarks;
        const DataNotes& expected;
    };
    const std::vector<Case> cases = {
        {kCommandRwa, true, landmarks, landmarks},          // the scores replace the phenotype data
        {kCommandUniform, false, none, none},
        {kCommandDistances, false, landmarks, landmarks},   // the sizes are the phenotype data
        {kCommandDistances, true, landmarks, landmarks},    // merged, with something to say
        {kCommandDistances, true, none, values},            // merged into values that keep theirs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.hadPhenotypes ? " after values" : ""));
        EXPECT_EQ(phenotypeNotesAfter(c.command, c.hadPhenotypes, c.landmarks, values), c.expected);
    }
}

}  // namespace
}  // namespace kervano
