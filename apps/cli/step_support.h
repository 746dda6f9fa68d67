#pragma once
// Small pieces the analysis steps share: the checks that give the batch its own messages, the
// dialog answers a step takes from its options, and the window commands run as a step.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "genetics/commands/genetics_commands.h"
#include "cli.h"
#include "global/global.h"
#include "morphometry/commands/morphometry_commands.h"
#include "cli.h"
#include "session.h"
#include "step_parser.h"

namespace kervano::cli {

// Reports a failed step on the error stream; returns kExitFailed.
int fail(Session& s, const std::string& step, const std::string& why);

// Landmark dataset 0 of the data object, in place (valid until the landmark data next changes),
// or nullptr (with the failure reported) when none is loaded. For a step that analyses 2-D
// configurations only: landmarks in space are refused, the message saying so.
const T_MetaPopulation* landmarkDataset(Session& s, const std::string& step);

// Landmark dataset 0 of either dimension, in place: one of the two is set. Nothing (with the
// failure reported) when none is loaded.
struct LandmarkData {
    const T_MetaPopulation* plane = nullptr;
    const LandmarkDataset* space = nullptr;
    std::size_t specimens() const;
};
std::optional<LandmarkData> landmarkData(Session& s, const std::string& step);
// The landmark data as a points file open reads (exchange::pointsFileText of either dimension).
std::string pointsText(const LandmarkData& data);
// Phenotype dataset 0, or nothing (with the failure reported).
std::optional<T_MetaPhenoPop> phenotypeDataset(Session& s, const std::string& step);

// The answers the window's dialogs get during one step: the save dialog's path, the input
// dialog's text, the answer to a question (nothing: its default). Restored when it ends.
class DialogAnswers {
public:
    DialogAnswers(Session& s, const std::string& savePath, std::optional<std::string> inputText,
                  std::optional<int> questionAnswer = std::nullopt);
    ~DialogAnswers();
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

private:
    ConsoleUi& ui_;
};

// A morphometry command on landmark dataset 0, as the window runs it with the dataset node
// selected; alphaText answers the ALPHA dialog. Reports the run's failures and prints the report
// unless quiet. An exit status; axisValues receives the singular values or proportions.
// With csv, the scores go to that table too and the axes to its axesPath.
struct ShapeRequest {
    std::string path;
    std::string alphaText = "0";
    std::optional<int> affineAnswer;  // nothing: the question's default
    bool scale = false;
    bool quiet = false;
    std::optional<std::string> csv;
};
int morphometryStep(Session& s, const std::string& stepName, const char* command, const ShapeRequest& request,
                    std::vector<double>* axisValues = nullptr);

// A genetics command on phenotype dataset 0 for the button key; indexText answers the index
// dialog of a shape-score dataset. False (with the failure reported) when no report was written.
bool anovaStep(Session& s, const std::string& stepName, const char* command, const std::string& path,
               const std::string& indexText, AnovaRun& run);

// The halfsib and fullsib steps: the nested ANOVA of the button key's design on phenotype dataset
// 0, with their checks of --index and --csv.
std::string checkAnovaStep(const StepOptions& options);
int anovaDesignStep(Session& s, const StepOptions& options, const char* command);

// Warns that a report written to a device or a pipe (which cannot be read back) goes without the
// lines notes has for the head of every report.
void warnUnnoted(Session& s, const std::string& step, const std::string& report, const DataNotes& notes);

// Prints a report file as the results pane shows it (nothing when it cannot be read).
void printReport(Session& s, const std::string& path);

// The end of a genetics step whose command ran on the phenotype data: its failure reported, or
// its results kept for the pictures, the report printed unless quiet, and the warning of notes
// the report could not take. An exit status.
template <class Run>
int finishGeneticsStep(Session& s, const std::string& step, const Run& run, const std::string& report, bool quiet) {
    if (!run.status.completed()) return fail(s, step, runFailure(run.status, report));
    s.results.take(run);
    if (!quiet) printReport(s, report);
    // After the report, as the other steps do: its notes could not reach a device or a pipe.
    warnUnnoted(s, step, report, s.phenotypeNotes);
    return kExitOk;
}

// Runs an action of the exchange folder: false, with its refusal reported as the step's failure,
// when it refuses.
template <class Action>
bool exchangeAction(Session& s, const std::string& step, Action&& action) {
    try {
        action();
        return true;
    } catch (const exchange::ExchangeError& e) {
        fail(s, step, e.what());
        return false;
    }
}

// The landmarks of the first individual of a landmark dataset (0 when it has none).
int firstLandmarkCount(const T_MetaPopulation& dataset);
int firstLandmarkCount(const LandmarkDataset& dataset);

// The export steps of the landmark data: written by text(dataset, aligned, note) of either
// dimension to -o, the configurations of the last fit with --aligned; what names the form ("as
// TPS") in the line it prints, and note, which text may set, ends that line. An exit status.
template <class Text>
int landmarkExport(Session& s, const StepOptions& options, const std::string& what, Text text) {
    const std::string& step = options.name();
    const auto dataset = landmarkData(s, step);
    if (!dataset) return kExitFailed;
    const bool aligned = options.has("--aligned");
    if (aligned && s.aligned.empty())
        return fail(s, step, "no aligned configurations: run rwa or uniform on the landmark data first");
    const std::string path = *options.value("-o");
    std::string note;
    if (!exchangeAction(s, step, [&] {
            const auto* fit = aligned ? &s.aligned : nullptr;
            exchange::writeOutputs(
                {{path, dataset->space ? text(*dataset->space, fit, note) : text(*dataset->plane, fit, note)}}, s.inputs);
        }))
        return kExitFailed;
    s.out << path << ": the landmark data" << (aligned ? " as the last fit aligned it" : "") << ", " << what << note
          << "\n";
    return kExitOk;
}

// The usage error of a "--csv FILE" that is the report "-o FILE" too, or empty.
std::string checkCsv(const StepOptions& options);

// The usage error of an export step without "-o FILE", or empty.
std::string checkExport(const StepOptions& options);

// Writes files through the exchange writer: false, with the refusal reported, when it fails.
bool writeFiles(Session& s, const std::string& step, const std::vector<std::pair<std::string, std::string>>& files);

// Keeps a written analysis for the pictures, naming the trait after what the phenotype data are.
void keepAnova(Session& s, const AnovaRun& run);

// Draws a picture of the session's results to path (PNG or SVG). An exit status; the reason is
// reported when there is no picture.
int pictureStep(Session& s, const std::string& stepName, plots::Kind kind, const plots::Options& options,
                const plots::Canvas& canvas, const std::string& path);

}  // namespace kervano::cli
