// The Procrustes ANOVA command through the recording UI: the button's dialog and defaults, the
// report it writes, the replicate record, and how a run that cannot be made or written ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "morphometry/commands/morphometry_commands.h"
#include "platform/recording_ui.h"
#include "tests/commands/store_builder.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::readBytes;

// Every test starts from the same 24 specimens (2 populations x 3 families x 4 individuals, 6
// landmarks each). They are held twice: in data_ for tests that go through the button's command,
// and in dataset_ for tests that call runProcrustesAnova directly or compute the expected report.
class ProcAnovaCommand : public ::testing::Test {
protected:
    ProcAnovaCommand() : system_(dir_.folder(), dir_.path()), services_(&ui_, &system_) {
        dataset_ = test_support::landmarkDataset(2, 3, 4, 6);
        test_support::putStore(data_, {dataset_}, {});
    }
    std::string file(const char* name) const { return dir_.file(name); }

    // Declaration order matters here: system_ is built from dir_, and services_ holds pointers to
    // ui_ and system_, so it has to be built after them and destroyed before them.
    test_support::ScratchDir dir_;
    RecordingUi ui_;
    FixedSystem system_;
    ScopedServices services_;
    KERVANO_DATA data_;
    T_MetaPopulation dataset_;
};

// Specimens of the test dataset by key "P.F.I": two replicates of each of two individuals per family.
ReplicateRecord pairedReplicates(const T_MetaPopulation& dataset) {
    ReplicateRecord record{"test.groups.csv", {}};
    for (const T_Population& pop : dataset.Population)
        for (const T_Family& fam : pop.Family)
            for (std::size_t i = 0; i < fam.Individual.size(); ++i)
                record.individualOf[fam.Individual[i].Key.substr(2)] = i < 2 ? "first" : "second";
    return record;
}

TEST_F(ProcAnovaCommand, TheButtonWritesTheReportOfTheDefaultOptionsAndShowsIt) {
    ui_.savePaths = {file("anova.dat")};
    // The node names population 2, yet the expected report below is computed from the whole of
    // dataset_: a node inside a dataset stands for that dataset.
    const ProcAnovaRun r = blnRunProcAnovaCommand(data_, "D0.2", true);
    ASSERT_TRUE(r.result);
    EXPECT_TRUE(r.status.completed());
    EXPECT_EQ(ui_.dialogTitles, std::vector<std::string>{"Save distances file"});
    EXPECT_EQ(ui_.pointerChanges, (std::vector<int>{pointer::Hourglass, pointer::Default}));
    EXPECT_TRUE(ui_.boxes.empty());

    // What the batch step asks for with --scale and nothing else: the same bytes.
    ProcAnovaOptions batch;
    batch.scale = true;
    // The permutation p-values are part of the report, so equal bytes also require both runs to
    // use the same permutation count and seed.
    const std::string expected = procAnovaReport(ProcrustesAnova(dataset_, batch));
    EXPECT_EQ(readBytes(file("anova.dat")), expected);
    // The pane shows the file's text after one empty line; the file itself has no such line.
    EXPECT_EQ(r.pane, "\r\n" + expected);
    EXPECT_TRUE(r.results.scaled);
    EXPECT_EQ(r.results.permutations, 999);
    EXPECT_EQ(r.results.seed, 1u);
    // The store was filled without a replicate record, so the individuals form no level of their
    // own.
    EXPECT_FALSE(r.results.replicates);
    ASSERT_EQ(r.results.shape.tests.size(), 2u);
    EXPECT_EQ(r.results.shape.tests[0].permutations, 999);
}

TEST_F(ProcAnovaCommand, AReplicateRecordMakesTheIndividualsALevel) {
    ProcAnovaOptions o;
    // No check below reads a p-value, so a small number of permutations is enough.
    o.permutations = 19;
    const ProcAnovaRun r = runProcrustesAnova(file("a.txt"), file("a.csv"), dataset_, o, pairedReplicates(dataset_));
    ASSERT_TRUE(r.status.completed()) << r.status.reason;
    EXPECT_TRUE(r.results.replicates);
    EXPECT_EQ(r.results.specimens, 24);
    EXPECT_EQ(r.results.individuals, 12);  // 2 x 3 families, two individuals each
    ASSERT_EQ(r.results.shape.lines.size(), 4u);
    // Each nested term has as many degrees of freedom as it has units, less the groups they lie
    // in: 12 - 6 = 6 here, and 24 - 12 = 12 on the next line.
    EXPECT_EQ(r.results.shape.lines[2].term, ProcAnovaTerm::Individual);
    EXPECT_EQ(r.results.shape.lines[2].df, 6);   // 12 individuals in 6 families
    EXPECT_EQ(r.results.shape.lines[3].df, 12);  // 24 specimens of 12 individuals
    EXPECT_NE(readBytes(file("a.txt")).find("Measurement error: "), std::string::npos);
    // rfind with position 0 can match only at the start of the text, so this checks that the table
    // begins with exactly this header.
    EXPECT_EQ(readBytes(file("a.csv")).rfind("variable,term,SS,df,MS,F,p_goodall,p_permutation,Z,component,share\r\n", 0), 0u);

    // The labels in dataset order, as the analysis takes them.
    const std::vector<std::string> labels = replicateLabels(dataset_, pairedReplicates(dataset_));
    ASSERT_EQ(labels.size(), 24u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 4),
              (std::vector<std::string>{"first", "first", "second", "second"}));
    // An empty record gives no labels at all, not 24 blank ones.
    EXPECT_TRUE(replicateLabels(dataset_, {}).empty());
}

TEST_F(ProcAnovaCommand, WhatCannotBeAnalysedIsSaidInABoxAndWritesNothing) {
    ReplicateRecord lacking = pairedReplicates(dataset_);
    // Only the last specimen loses its entry; the other 23 keep theirs, so the record is
    // incomplete rather than absent.
    lacking.individualOf.erase("2.3.4");
    // The cases hold pointers to the datasets, so this one has to be a local that outlives the
    // loop.
    T_MetaPopulation twoLandmarks = test_support::landmarkDataset(1, 2, 3, 2);
    struct Case {
        const T_MetaPopulation* dataset;
        ReplicateRecord replicates;
        std::string box;
    };
    const std::vector<Case> cases{
        {&dataset_, lacking,
         "Specimen 2.3.4 has no individual in test.groups.csv, which gives the individual of the other replicate "
         "measurements; give it one there (column replicate_of), or move the table away to analyse without replicates"},
        {&twoLandmarks, {}, "A Procrustes ANOVA needs at least 3 landmarks; the specimens have 2"},
    };
    // One target exists and the other does not, so the loop can check both that an old file is
    // kept and that no new one appears.
    dir_.write("old.txt", "the report before");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // The recording UI collects boxes across runs; without clearing them the second case would
        // also see the first one's box.
        ui_.boxes.clear();
        const ProcAnovaRun r = runProcrustesAnova(file("old.txt"), file("new.csv"), *c.dataset, {}, c.replicates);
        EXPECT_EQ(r.status.end, RunEnd::Stopped);
        EXPECT_EQ(r.status.reason, "") << "the box said why";
        EXPECT_EQ(ui_.boxes, (std::vector<RecordedBox>{{c.box, style::Exclamation, kProcAnovaTitle}}));
        EXPECT_EQ(readBytes(file("old.txt")), "the report before");
        EXPECT_FALSE(std::filesystem::exists(file("new.csv")));
        EXPECT_FALSE(r.pane);
    }
}

TEST_F(ProcAnovaCommand, AReportThatCannotBeWrittenSaysWhyAndKeepsEveryFile) {
    // A folder standing at the report's path makes creating the report fail.
    std::filesystem::create_directory(file("folder.txt"));
    dir_.write("old.csv", "the table before");
    ProcAnovaOptions o;
    o.permutations = 9;
    const ProcAnovaRun r = runProcrustesAnova(file("folder.txt"), file("old.csv"), dataset_, o);
    EXPECT_EQ(r.status.end, RunEnd::NotWritten);
    EXPECT_EQ(r.status.reason, file("folder.txt") + " could not be created: Is a directory");
    // The table's own path could be written, but a failed report must leave the table as it was
    // too.
    EXPECT_EQ(readBytes(file("old.csv")), "the table before");
    EXPECT_EQ(r.results.specimens, 24) << "the analysis itself was made";
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(ProcAnovaCommand, NodesAndCancelsThatRunNothing) {
    for (const std::string node : {"I", "M", "D", ""}) {
        SCOPED_TRACE(node);
        const ProcAnovaRun r = blnRunProcAnovaCommand(data_, node, false);
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.status.end, RunEnd::NotStarted);
    }
    // None of the four nodes got as far as the save dialog.
    EXPECT_TRUE(ui_.dialogTitles.empty());
    // "D0" is a real dataset, so the dialog does open, and with no path scripted it counts as
    // cancelled.
    const ProcAnovaRun cancelled = blnRunProcAnovaCommand(data_, "D0", false);  // no save path scripted
    EXPECT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.status.end, RunEnd::NotStarted);
    EXPECT_EQ(ui_.dialogTitles.size(), 1u);
    EXPECT_TRUE(dir_.names().empty());
}

}  // namespace
}  // namespace kervano
