// Every stop of a run: its one message box, in the order of the checks, and a report file left
// exactly as it was (absent, or with its earlier content).
#include <gtest/gtest.h>

#include <filesystem>

#include "genetics/anova/anova.h"
#include "platform/recording_ui.h"
#include "tests/anova/anova_test_support.h"

namespace kervano {
namespace {

using testing::Column;
using testing::datasetOf;
using testing::ScratchDir;

// Builds the box expected when a run stops with a run-time error: a fixed lead-in with the
// description straight after the colon. The tests compare the text whole, so it must match the
// program's wording letter by letter. The checks for missing families or single individuals have
// texts of their own, spelled out in the cases.
RecordedBox fault(const std::string& description) {
    return {std::string("An error has ocurred while executing the ANOVA:") + description, 48, "KervanoGenetics"};
}

T_MetaPhenoPop bigPopulation() {
    // 2 families of 16384: 32768 individuals in one population.
    Column data(2);
    for (auto& pop : data)
        for (int j = 0; j < 2; ++j) {
            std::vector<double> fam(16384);
            // The values run from 0 to 6, so they vary within each family, and the count is the
            // point of the case: 2 * 16384 is one more than 32767, the largest signed 16-bit
            // number.
            for (std::size_t k = 0; k < fam.size(); ++k) fam[k] = static_cast<double>(k % 7);
            pop.push_back(fam);
        }
    return datasetOf(data);
}

TEST(NestedAnovaFaults, EachStopShowsItsMessageAndLeavesTheReportUntouched) {
    // A run on this dataset succeeds with position 1 and a known design, so a case that pairs it
    // with a bad position or design can stop for that reason alone.
    const Column good = {{{1, 3}, {5, 7}}, {{6, 6}, {8, 12}}};
    struct Case {
        const char* name;
        T_MetaPhenoPop dataset;
        std::string design;
        i16 position;
        RecordedBox box;
    };
    T_MetaPhenoPop emptyFamily = datasetOf(good);
    // Only the last family is emptied. The population still counts two families, so the check for
    // a single family lets it pass and the missing individuals stop the run.
    emptyFamily.PhenoPop[1].PhenoFam[1].PhenoIndiv.clear();
    // Every individual has two values but one, which has only its first.
    const T_MetaPhenoPop shortIndividual = datasetOf(
        testing::Values{{{{1, 1}, {3, 1}}, {{5, 1}, {7}}}, {{{6, 1}, {6, 1}}, {{8, 1}, {12, 1}}}});
    // Where two stops could apply, the expected box tells which check comes first: {6}, {8} beside
    // a population with one family must report the single family, though the single individuals
    // stand in the earlier population. For the divisions, {1,1}, {5,5} has family means 1 and 5
    // and gives a mean square of 16 over 0, while all 2s give 0 over 0. Family means 2, 2 and 6, 6
    // put 0 under a population mean square of 32. The square of 1e200 exceeds the largest double,
    // about 1.8e308.
    const std::vector<Case> cases = {
        {"a population with one family", datasetOf(Column{{{1, 3}, {5, 7}}, {{6, 6, 8}}}), "half", 1,
         {"Some population with only one family", 48, "KervanoGenetics"}},
        {"a population without families", datasetOf(Column{{{1, 3}, {5, 7}}, {}}), "half", 1,
         {"Some population with only one family", 48, "KervanoGenetics"}},
        {"a family without individuals", emptyFamily, "half", 1,
         {"Population without individuals", 48, "KervanoGenetics"}},
        {"families of single individuals only", datasetOf(Column{{{1, 3}, {5, 7}}, {{6}, {8}, {9}}}), "full", 1,
         {"ANOVA will not be performed. There is at least one population that has only one individual for all "
          "the families",
          48, "KERVANO"}},
        {"one family checked before single individuals", datasetOf(Column{{{6}, {8}}, {{1, 3}}}), "half", 1,
         {"Some population with only one family", 48, "KervanoGenetics"}},
        // What the values lack, said beside the failure of the division it makes impossible.
        {"a constant phenotype (0/0 in the F ratio)", datasetOf(Column{{{2, 2}, {2, 2}}, {{2, 2}, {2, 2}}}), "half",
         1, fault("Overflow (None of the values analysed varies)")},
        {"equal members within each family (x/0 in the F ratio)",
         datasetOf(Column{{{1, 1}, {5, 5}}, {{6, 6}, {8, 8}}}), "half", 1,
         fault("Division by zero (the values analysed do not vary within the families of population 0.1)")},
        {"one population constant, the other not",
         datasetOf(Column{{{2, 2}, {2, 2}}, {{6, 7}, {8, 12}}}), "half", 1,
         fault("Overflow (the values analysed do not vary in population 0.1)")},
        {"equal family means everywhere (x/0 in F among Pop)",
         datasetOf(Column{{{1, 3}, {1, 3}}, {{5, 7}, {5, 7}}}), "half", 1,
         fault("Division by zero (the family means do not vary within their populations)")},
        {"values whose squares overflow", datasetOf(Column{{{1e200, -1e200}, {5, 7}}, {{6, 6}, {8, 12}}}), "half", 1,
         fault("Overflow")},
        {"position 0", datasetOf(good), "half", 0, fault("Subscript out of range")},
        {"position beyond every individual's values", datasetOf(good), "half", 2, fault("Subscript out of range")},
        {"position beyond one individual's values", shortIndividual, "half", 2, fault("Subscript out of range")},
        {"a negative position", datasetOf(good), "half", -3, fault("Subscript out of range")},
        {"a dataset without populations", T_MetaPhenoPop{}, "half", 1, fault("Subscript out of range")},
        {"more than 32767 individuals in a population", bigPopulation(), "half", 1, fault("Overflow")},
        {"an unknown design", datasetOf(good), "Half", 1, fault("Invalid procedure call or argument")},
    };
    for (const Case& c : cases) {
        for (const char* earlier : {"", "earlier report\r\n"}) {
            // With "RWA" a successful run appends to the report instead of replacing it, so a stop
            // has to leave the file alone on both ways of writing.
            for (const char* tipo : {"", "RWA"}) {
                SCOPED_TRACE(std::string(c.name) + (*earlier ? ", earlier content" : ", no file") + ", Tipo " + tipo);
                // A new folder for each round: a report left by an earlier round would spoil the
                // check that no file was made.
                ScratchDir dir;
                const std::string path = dir.file("report.txt");
                if (*earlier) testing::writeBytes(path, earlier);
                RecordingUi ui;
                FixedSystem system("/tmp/", "/tmp");
                ScopedServices guard(&ui, &system);
                T_MetaPhenoPop d = c.dataset;
                d.Tipo = tipo;
                EXPECT_FALSE(NestedAnova(path, d, c.design, c.position));
                // The whole list is compared, so a second box after the right one fails the test
                // as surely as a wrong text.
                EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{c.box});
                if (*earlier) {
                    EXPECT_EQ(testing::readBytes(path), earlier);
                } else {
                    EXPECT_FALSE(std::filesystem::exists(path));
                }
            }
        }
    }
}

// The dataset passes every check, so the run gets as far as writing the report and fails only
// there.
TEST(NestedAnovaFaults, AReportThatCannotBeWrittenIsAFailureTheUserSees) {
    ScratchDir dir;
    const T_MetaPhenoPop d = datasetOf(Column{{{1, 3}, {5, 7}}, {{6, 6}, {8, 12}}});
    RecordingUi ui;
    FixedSystem system("/tmp/", "/tmp");
    ScopedServices guard(&ui, &system);
    EXPECT_FALSE(NestedAnova(dir.file("missing-folder/report.txt"), d, "half", 1));
    // The run-time error, and beside it the file and the system's reason.
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{fault("Path not found (" + dir.file("missing-folder/report.txt") +
                                                       " could not be created: No such file or directory)")});
    // The failed run must not have made the folder on its way either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing-folder")));
}

}  // namespace
}  // namespace kervano
