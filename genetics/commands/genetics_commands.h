#pragma once
// The genetics window's commands, free of any window: the phenotype tree, the half-sib and
// full-sib commands with the index dialog and the save dialog, and the pooled figures of a run.
// The window and the batch front end both call these; the dialogs and the hourglass go through
// the UI service.
//
// Conventions: a command analyses the whole phenotype dataset whose key is the second character
// of the selected node's key; every failure inside is trapped without a message of its own (the
// analysis shows its own) and makes the result false. A run's status is Completed once its report
// is written, else Stopped (the analysis has said why) or NotStarted.
#include <optional>
#include <string>
#include <vector>

#include "genetics/animal/animal.h"
#include "genetics/anova/anova.h"
#include "genetics/multivariate/multivariate.h"
#include "global/global.h"
#include "platform/platform.h"

namespace kervano {

// Toolbar button keys, compared exactly.
inline constexpr const char* kCommandHalfSib = "halfSib";
inline constexpr const char* kCommandFullSib = "fullSib";
inline constexpr const char* kCommandGMatrix = "gMatrix";

// The design of a button key: "half", "full", or "" for any other key.
std::string designOfButton(const std::string& buttonKey);

// The phenotype position analysed, kept between commands; written before every analysis (1 for
// a dataset of measured phenotypes, the index dialog's answer for shape scores). One per
// component.
extern i16 ANOVAIndex;

// The phenotype tree: root "M" ("PHENOTYPES (LOADED)" without landmark data, else "PHENOTYPES
// (CALCULATED)" or "PHENOTYPES"), then "I" when there is no phenotype dataset, else per dataset
// its populations and (up to 99 families in all) their families. The first dataset is selected.
// Tree failures reach the caller.
DatasetTree geneticsTree(IKERVANO_DATA& data);

// The largest score position of a dataset: the number of values of its first individual.
// "Subscript out of range" when there is no first individual.
i16 scorePositions(const T_MetaPhenoPop& dataset);

// frmInputANOVAindex: "Enter index value (1-N):", starting at "1"; Continue is enabled while the
// text is a number above 0 and at most ANOVAIndexMaximo (fractions pass).
bool indexTextAcceptable(const std::string& text, i16 ANOVAIndexMaximo);
InputDialog frmInputANOVAindex(i16 ANOVAIndexMaximo);

// What one command did.
struct AnovaRun {
    bool result = false;              // an analysis was started
    std::string path;                 // the report file chosen in the save dialog
    std::optional<std::string> pane;  // the results pane's new text (nothing: unchanged)
    RunStatus status;                 // Completed: the analysis wrote its report
    T_PopulationAnova populations;
    T_MetaPopAnova all;
    // What was analysed, for the pictures: the design, the phenotype position, the dataset's key
    // and its populations' keys (dataset order), and whether the values are shape scores.
    std::string design;
    i16 position = 0;
    std::string datasetKey;
    std::vector<std::string> populationKeys;
    bool shapeScores = false;
    std::string scoreName;  // of shape scores: "RW" or "U"
};

// blnRunAnovaCommand, as a toolbar press runs it: the hourglass, the command, the default
// pointer. For a shape-score dataset, or phenotypes of more than one value, the index dialog asks
// which value to analyse; the save dialog of shape scores, whose blocks are appended, asks whether
// to append to a file that exists or replace it. showPane false leaves the pane text unbuilt: a
// caller that shows no pane reads nothing back. notes are those of the phenotype data:
// runNestedAnova writes their report lines at the head of the report.
AnovaRun blnRunAnovaCommand(IKERVANO_DATA& data, const std::string& buttonKey, const std::string& mstrSelectedKey,
                            bool showPane = true, const DataNotes& notes = {});

// The analysis and the report shown, as the command runs them once the dialogs are answered;
// replace: the block of shape scores replaces what the file holds instead of being appended.
// notes.reportLines head the report (its block, for shape scores: addReportNotes). A report that
// cannot take them ends the run at NotWritten, the reason said.
AnovaRun runNestedAnova(const std::string& path, const T_MetaPhenoPop& dataset, const std::string& design,
                        i16 position, bool replace = false, bool showPane = true, const DataNotes& notes = {});

// The heritability of the pooled components: the design's factor on VAmongFam / (VAmongFam +
// VWithin); nothing when both are 0.
std::optional<double> pooledHeritability(const std::string& design, const T_MetaPopAnova& all);

// --- The G matrix ----------------------------------------------------------------------------

// The settings of the G matrix command in one dialog: the design (a choice of "half sibs" or "full
// sibs"), the values to analyse (a column list of parseColumns, starting at every value, "1-N"),
// the bootstrap resamples (0 to 1000000, starting at 1000), how the intervals are drawn (a choice
// of "parametric", the default, or "family") and the seed (starting at 1). The desktop opens it
// with the answers last confirmed.
FormDialog frmGMatrixSettings(i16 maximum);
// The options the answers give, or nothing when one is not acceptable.
std::optional<GMatrixOptions> gMatrixOptions(const FormAnswers& answers, i16 maximum);

// What one G matrix command did.
struct GMatrixRun {
    bool result = false;              // an analysis was started
    std::string path;                 // the report file chosen in the save dialog
    std::optional<std::string> pane;  // the results pane's new text (nothing: unchanged)
    RunStatus status;                 // Completed: the report (and the CSV, when asked for) was written
    GMatrixResults results;           // what was written
    DataNotes notes;                  // of the data analysed: the report's header lines, the curves drawn
};

// The analysis and the report shown, as the command runs it once its dialogs are answered;
// warpFolder holds the R.dat and RefConf.dat of the relative warps ("" the current folder).
// notes.reportLines head the report; a report that cannot take them ends the run at NotWritten,
// the reason said.
GMatrixRun runGMatrix(const std::string& path, const std::string& csvPath, const T_MetaPhenoPop& dataset,
                      const GMatrixOptions& options, const std::string& warpFolder, bool showPane = true,
                      const DataNotes& notes = {});

// The G matrix button: the settings and save dialogs, then the analysis of the whole dataset of
// the selected node, the hourglass while it runs (Cancel stops the bootstrap, leaving everything
// as it was). Closing a dialog ends the command.
GMatrixRun blnRunGMatrixCommand(IKERVANO_DATA& data, const std::string& mstrSelectedKey,
                                const std::string& warpFolder = "", const DataNotes& notes = {});

// --- The animal model ------------------------------------------------------------------------

// What the animal model command is asked besides the dataset: the pedigree file, the specimen
// ids file ("" for none: the pedigree names the specimens by key) and the values and covariates
// (options.columns and options.covariates, as parseAnimalColumns reads them; options.ids is
// filled from the ids file).
struct AnimalModelRequest {
    std::string pedigree;
    std::string ids;
    AnimalOptions options;
};

// What one animal model command did.
struct AnimalModelRun {
    bool result = false;              // an analysis was started
    std::string path;                 // the report file
    std::optional<std::string> pane;  // the results pane's new text (nothing: unchanged)
    // Completed: the report (and the CSV, when asked for) was written. Stopped: the pedigree or
    // the specimen ids were refused, or the model could not be fitted, reason saying why (with
    // the file and line for a refused file). NotWritten: the results were complete and their
    // files could not be written, reason saying which and why. The analysis shows no message of
    // its own: the window shows the reason.
    RunStatus status;
    AnimalResults results;  // what was written, with the landmark displacements of shape scores
    DataNotes notes;        // of the data analysed: the report's header lines, the curves drawn
};

// The animal model as a command runs it once its dialogs are answered: the pedigree (and the
// specimen ids) read, every value alone and the first together fitted, for shape scores the
// displacements from the R.dat and RefConf.dat of the relative warps in warpFolder ("" the current
// folder), then the report written to path and the CSV to csvPath ("" none), both replaced
// together, notes.reportLines at the head of the report (one that cannot take them ends the run
// at NotWritten, the reason said), and the report read back for the pane when showPane. Progress
// shows as fitAnimalModel shows it. Every failure is trapped into the status.
AnimalModelRun runAnimalModel(const std::string& path, const std::string& csvPath, const T_MetaPhenoPop& dataset,
                              const AnimalModelRequest& request, const std::string& warpFolder, bool showPane = true,
                              const DataNotes& notes = {});

}  // namespace kervano
