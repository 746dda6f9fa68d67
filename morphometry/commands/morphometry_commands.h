#pragma once
// The morphometry window's commands, free of any window: the dataset tree, the command
// dispatcher with its ALPHA and Save As dialogs, the Procrustes ANOVA command, and the report as
// the results pane shows it.
// The window and the batch front end both call these; the dialogs and the hourglass go through
// the UI service, so each front end answers them its own way.
//
// Conventions: a command works on the whole landmark dataset whose key is the second character
// of the selected node's key; every failure inside is trapped (no message of its own: the
// analyses show theirs), makes the result false and is the reason of the run's status.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "global/global.h"
#include "morphometry/procanova/procanova.h"
#include "morphometry/semilandmarks/semilandmarks.h"
#include "platform/platform.h"

namespace kervano {

// Toolbar button keys, compared exactly.
inline constexpr const char* kCommandDistances = "DISTANCESCENTROIDSIZE";
inline constexpr const char* kCommandRwa = "RWA";
inline constexpr const char* kCommandUniform = "Uniform";

// The matrix files a relative warp run appends to, in the current folder.
inline constexpr const char* kLoadingsFile = "R.dat";
inline constexpr const char* kReferenceFile = "RefConf.dat";

// ALPHA of relative warps, kept between commands; set only by the ALPHA dialog. One per
// component.
extern double dblALFA;

// The tree of the landmark datasets: root "M", then "I" when there is no landmark dataset, else
// per dataset its populations and (below 100 families in all) their families. The first dataset
// is selected. Landmarks in space give their datasets' nodes the text "Dataset N (3-D)". Tree failures (a repeated key) reach the caller.
DatasetTree morphometryTree(IKERVANO_DATA& data);

// frmInputALFA: "Enter ALPHA parameter:", starting at "0" (the desktop starts it at the ALPHA last
// confirmed); Continue is enabled while the text is a finite number in the user's regional format.
bool alphaTextAcceptable(const std::string& text);
InputDialog frmInputALFA();

// What one command did.
struct MorphometryRun {
    bool result = false;               // the dispatcher's result
    std::string path;                  // the report file chosen in the save dialog
    std::optional<std::string> pane;   // the results pane's new text (nothing: unchanged)
    // How far it got: the matrix files of RWA are its extras (both blocks appended); a trapped
    // failure is the reason.
    RunStatus status;
    std::vector<double> axisValues;    // singular values (RWA) or proportions (Uniform)
    // RWA and Uniform, once analysed: the configurations as the Procrustes fit aligned them
    // (shaped as the dataset, k x 2 each), the consensus, and the singular values of the
    // decomposition (for Uniform too).
    std::vector<T_MorfoPop> aligned;
    Matrix consensus;
    std::vector<double> singularValues;
    // The keys of the specimens the fit superimposed by a reflection (the report names them too).
    std::vector<std::string> reflected;
    // For the pictures, once the analysis completed: per individual in dataset order, with the
    // keys of the dataset, its centroid size (Dist&CS) or its scores (RWA, Uniform); the Procrustes
    // residuals of the shape analyses; for RWA, the ALPHA it ran with and the principal warps of
    // the consensus (k x k, one per column, in decreasing order of bending energy).
    T_MetaPhenoPop values;
    std::vector<T_MorfoPop> residuals;
    double alpha = 0.0;
    Matrix principalWarps;
    // The coordinates of a landmark: 2, or 3 for a dataset in space, whose configurations,
    // consensus and residuals are then k x 3 (its principal warps are those of the kernel r).
    int dimension = 2;
    // The notes of the data the command was given: what its report's header states, and the
    // curves the pictures draw.
    DataNotes notes;
};

// What the batch says of the specimens a fit reflected: their count and the first ten keys.
std::string reflectedWarning(const std::vector<std::string>& reflected);

// blnRunMorphometryCommand: runs the command of the button key on the dataset of the selected
// node. A dataset in space (the data object's LandmarkDimension is 3) is analysed by the 3-D
// analyses: the same reports, hand-back and matrix files (R.dat 3k x 3K, RefConf.dat k x 3); they
// show no message of their own, so a failure is only the run status's reason. Escala scales every configuration to unit centroid size after the fit. The matrix
// files go to matrixFolder ("" is the current folder, as in the window). readPane false leaves
// the pane text unread (a caller that shows no pane need not hold a large report in memory).
// An analysis that does not complete, or whose report cannot be written, writes no report, hands
// nothing back and appends nothing, so the report, phenotype data and matrix files already there
// are kept. The report replaces its file only once complete; the distances are written as they
// are computed. The two matrix blocks are appended together or not at all, after the report and
// the hand-back. notes.reportLines go at the head of the report (addReportNotes) before its
// values are handed back; a report that cannot take them is a report not written (one written
// to a device or a pipe, which cannot be read back, goes without them). leftOut: keys of
// individuals the analysis leaves out, which its report names after its own lines (a report with
// none left out is as it always was).
MorphometryRun blnRunMorphometryCommand(IKERVANO_DATA& data, const std::string& buttonKey,
                                        const std::string& mstrSelectedKey, bool Escala,
                                        const std::string& matrixFolder = "", bool readPane = true,
                                        const DataNotes& notes = {}, const std::vector<std::string>& leftOut = {});

// The notes of the phenotype data once the command of buttonKey has handed its values back: those
// of the landmark data they were made from; centroid sizes merged into values already there
// (hadPhenotypes) keep what those say unless the landmarks have something to say.
DataNotes phenotypeNotesAfter(const std::string& buttonKey, bool hadPhenotypes, const DataNotes& landmarkNotes,
                              const DataNotes& phenotypeNotes);

// --- Semilandmarks ---------------------------------------------------------------------------

// What the slide or resample command did.
struct SlideRun {
    RunStatus status;  // Completed: the dataset in data is the slid (resampled) one; else as it was
    semilandmarks::SlideSummary summary;  // of a slide
    semilandmarks::CurvesTable curves;    // the table of the data now (resample: of the new numbering)
    // The notes of the data now: those given, with a slide's slideReportLine added to the report
    // lines, and the curves and sliders of the table.
    DataNotes notes;
};

// Puts dataset where the landmark dataset of its key stands in data (a slide, or the data as they
// were before it); "Subscript out of range" when there is none of that key.
void replaceDataset(IKERVANO_DATA& data, T_MetaPopulation dataset);
// The same for the 3-D dataset of its key.
void replaceDataset(IKERVANO_DATA& data, LandmarkDataset dataset);

// The curves of a table as the pictures draw them, and its sliders (indices from 0).
DataNotes curveNotes(const semilandmarks::CurvesTable& table);
// The line every report of slid data starts with: "Semilandmarks: " and describeSlide(summary).
std::string slideReportLine(const semilandmarks::SlideSummary& summary);

// Slides the semilandmarks of the landmark dataset datasetKey ("0") by the table and the options
// (slideSemilandmarks; the 3-D dataset while the data are in space), and puts the slid dataset in
// its place in data; the phenotype data stay as
// they are. notes are those of the dataset before. The hourglass while it runs; a refusal or
// failure (the SemilandmarkError's text, "Out of memory") is the status's reason, data then as
// it was. The window's "Slide semilandmarks" and the batch's slide step both run this.
SlideRun runSlideCommand(IKERVANO_DATA& data, const std::string& datasetKey, const semilandmarks::CurvesTable& curves,
                         const semilandmarks::SlideOptions& options, const DataNotes& notes = {});

// Resamples every curve of the landmark dataset datasetKey to points points (resampleCurves) and
// puts the resampled dataset in its place in data; tableName names the new table in messages.
// The report lines of notes stay (the data are the same specimens); the curves are the new ones.
SlideRun runResampleCommand(IKERVANO_DATA& data, const std::string& datasetKey, const semilandmarks::CurvesTable& curves,
                            int points, const std::string& tableName, const DataNotes& notes = {});

// One specimen of the data view: its keys, its centroid size and, after a fit of the same dataset,
// its Procrustes distance to the consensus (the size of its residual configuration).
struct SpecimenRow {
    std::string key;  // "0.P.F.I"
    std::string populationKey, familyKey;
    double centroidSize = 0.0;
    std::optional<double> procrustesDistance;
};
// The specimens of the dataset in dataset order; residuals are those of the last fit (shaped as
// the dataset) or nullptr.
std::vector<SpecimenRow> specimenRows(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>* residuals);

// The dataset without the individuals of these keys (and without the families and populations
// they leave empty).
T_MetaPopulation withoutSpecimens(const T_MetaPopulation& dataset, const std::vector<std::string>& keys);
LandmarkDataset withoutSpecimens(const LandmarkDataset& dataset, const std::vector<std::string>& keys);
// The lines a report gets when specimens were left out of its analysis: how many and which
// ("Left out of this analysis: 2 specimens: 1.1.3 2.4.1"); nothing when none was.
std::string leftOutNote(const std::vector<std::string>& keys);

// The share of each axis: w^2 / sum w^2 of singular values (squared), w / sum w of proportions;
// 0 for every axis when the sum is 0.
std::vector<double> axisShares(const std::vector<double>& values, bool squared);
// The share of the first axis, or 0 when there is none.
double shareOfFirstAxis(const std::vector<double>& values, bool squared);

// --- The Procrustes ANOVA ---------------------------------------------------------------------

// Replicate measurements: the individual each specimen measures, by the specimen's key as files
// write it ("P.F.I"); the specimens of one family given the same individual are its replicates.
struct ReplicateRecord {
    std::string source;                               // where it was read, as messages name it
    std::map<std::string, std::string> individualOf;  // specimen key -> its individual in its family
    bool empty() const { return individualOf.empty(); }
};

// The title of the boxes that say why a Procrustes ANOVA cannot be made.
inline constexpr const char* kProcAnovaTitle = "Procrustes ANOVA";

// What one Procrustes ANOVA command did.
struct ProcAnovaRun {
    bool result = false;              // an analysis was started
    std::string path;                 // the report file chosen in the save dialog
    std::optional<std::string> pane;  // the results pane's new text (nothing: unchanged)
    // Completed: the report (and the CSV, when asked for) was written; Stopped: the analysis could
    // not be made, and a box titled kProcAnovaTitle said why; NotWritten: the files could not be
    // written (the reason says why) and every one is as it was, or the report could not take the
    // notes of its data (the reason says why) and stands without them.
    RunStatus status;
    // Once analysed: both tables and every permutation test with its null distribution of F, for
    // the picture of the permutations.
    ProcAnovaResults results;
};

// The individual labels of ProcAnovaOptions for the dataset's specimens in dataset order, from a
// replicate record (none for an empty one); ProcAnovaError naming the first specimen it lacks.
std::vector<std::string> replicateLabels(const T_MetaPopulation& dataset, const ReplicateRecord& replicates);
std::vector<std::string> replicateLabels(const LandmarkDataset& dataset, const ReplicateRecord& replicates);

// The analysis of the whole landmark dataset, its report to path and (unless csvPath is empty)
// its CSV, as the command runs it once the save dialog is answered; a replicate record that is not
// empty gives the individual labels of options. readPane false leaves the pane unread.
// notes.reportLines, those of the landmark data, head the report (addReportNotes; the CSV is a
// table and has no head of notes); a report that cannot take them ends the run at NotWritten,
// the reason said (one written to a device or a pipe goes without them).
ProcAnovaRun runProcrustesAnova(const std::string& path, const std::string& csvPath, const T_MetaPopulation& dataset,
                                ProcAnovaOptions options, const ReplicateRecord& replicates = {},
                                bool readPane = true, const DataNotes& notes = {});
// The same for landmarks in space: the 3-D fit, 3k coordinates, Goodall's factor 3k - 7.
ProcAnovaRun runProcrustesAnova(const std::string& path, const std::string& csvPath, const LandmarkDataset& dataset,
                                ProcAnovaOptions options, const ReplicateRecord& replicates = {},
                                bool readPane = true, const DataNotes& notes = {});

// The "Procrustes ANOVA" button: the save dialog, then the analysis of the whole dataset of the
// selected node with the defaults of ProcAnovaOptions (999 permutations, seed 1, every core),
// Escala for its scaling and the replicate record of the data, the hourglass while it runs. A
// dataset in space is analysed in space.
// The report is the batch step's with the same options, byte for byte.
ProcAnovaRun blnRunProcAnovaCommand(IKERVANO_DATA& data, const std::string& mstrSelectedKey, bool Escala,
                                    const ReplicateRecord& replicates = {}, const DataNotes& notes = {});

}  // namespace kervano
