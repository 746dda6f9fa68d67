/*
 * Carries the work the analysis steps have in common, between the parsed options and the commands
 * that the window also runs. A step first looks up its dataset, which reports the failure itself,
 * then runs the command while a DialogAnswers object supplies what the dialogs would have asked.
 * Afterwards the session is brought up to date: the kind and name of the phenotype values, the
 * notes for report heads, the last fit and the results for pictures. Several of these updates read
 * what an earlier one wrote, so their order matters.
 */
#include "step_support.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli.h"
#include "platform/platform.h"

namespace kervano::cli {

// Returns the exit status so that a caller can report and leave in one statement, as in "return
// fail(...)"; callers with another return type drop it.
int fail(Session& s, const std::string& step, const std::string& why) {
    s.err << "kervano: " << step << ": " << why << "\n";
    return kExitFailed;
}

std::size_t LandmarkData::specimens() const {
    std::size_t n = 0;
    // Generic because the two dataset types differ while their nesting has the same names.
    // Families of 3, 4 and 5 individuals add up to 12.
    const auto count = [&](const auto& dataset) {
        for (const auto& pop : dataset.Population)
            for (const auto& fam : pop.Family) n += fam.Individual.size();
    };
    if (plane) count(*plane);
    if (space) count(*space);
    return n;
}

int firstLandmarkCount(const T_MetaPopulation& dataset) {
    // The tests run from the outside in and stop at the first empty level, so no element 0 is
    // touched before it is known to exist. Only the first family of the first population is looked
    // at, even if a later one has individuals.
    if (dataset.Population.empty() || dataset.Population[0].Family.empty() ||
        dataset.Population[0].Family[0].Individual.empty())
        return 0;
    return static_cast<int>(dataset.Population[0].Family[0].Individual[0].Points.size());
}

int firstLandmarkCount(const LandmarkDataset& dataset) {
    if (dataset.Population.empty() || dataset.Population[0].Family.empty() ||
        dataset.Population[0].Family[0].Individual.empty())
        return 0;
    // In space the configuration is a matrix with one landmark per row, hence rows() and not an
    // element count.
    return dataset.Population[0].Family[0].Individual[0].Points.rows();
}

std::optional<LandmarkData> landmarkData(Session& s, const std::string& step) {
    // Space has to be settled before landmarkDataset is called, because that function refuses 3-D
    // data with a message.
    if (s.data.LandmarkDimension("0") == 3) return LandmarkData{nullptr, s.data.SpaceDatasetView("0")};
    const T_MetaPopulation* plane = landmarkDataset(s, step);
    if (!plane) return std::nullopt;
    return LandmarkData{plane, nullptr};
}

std::string pointsText(const LandmarkData& data) {
    // Needs one of the two pointers set, as landmarkData returns them; with both null the plane
    // one would be dereferenced.
    return data.space ? exchange::pointsFileText(*data.space) : exchange::pointsFileText(*data.plane);
}

const T_MetaPopulation* landmarkDataset(Session& s, const std::string& step) {
    // The dimension is asked first, so that landmarks in space get this message and not one of the
    // two below.
    if (s.data.LandmarkDimension("0") == 3) {
        fail(s, step, "the landmark data are 3-D, and this step analyses 2-D configurations only");
        return nullptr;
    }
    if (s.data.store().MetaPopulation.empty()) {
        fail(s, step, "no landmark data loaded (open a points file first)");
        return nullptr;
    }
    const T_MetaPopulation* dataset = s.data.DatasetView("0");
    if (!dataset || dataset->Population.empty()) {
        fail(s, step, "the landmark dataset holds no specimens");
        return nullptr;
    }
    return dataset;
}

std::optional<T_MetaPhenoPop> phenotypeDataset(Session& s, const std::string& step) {
    if (s.data.store().MetaPhenoPop.empty()) {
        fail(s, step, "no phenotype data (open a phenotypes file, or run dist, rwa or uniform first)");
        return std::nullopt;
    }
    const Variant selection = s.data.GetAnyPhenoSelection("0");
    // holds() comes before as(), so the selection is read as a phenotype dataset only when it is
    // one.
    if (!selection.holds<T_MetaPhenoPop>() || selection.as<T_MetaPhenoPop>().PhenoPop.empty()) {
        fail(s, step, "the phenotype dataset holds no individuals");
        return std::nullopt;
    }
    // Handed back by value: the result does not depend on the local selection, nor on later
    // changes to the session.
    return selection.as<T_MetaPhenoPop>();
}

// The answers must be in place before the command runs, so callers construct this object just
// ahead of it, in a block that ends right after. It keeps a reference to the session's ui, which
// has to outlive it.
DialogAnswers::DialogAnswers(Session& s, const std::string& savePath, std::optional<std::string> inputText,
                             std::optional<int> questionAnswer)
    : ui_(s.ui) {
    ui_.setSavePath(savePath);
    ui_.setInputText(std::move(inputText));
    ui_.setQuestionAnswer(questionAnswer);
}

// Clears the answers instead of bringing back earlier ones, so two of these objects must not
// overlap on one session: the end of the inner one would also take away the outer one's answers.
DialogAnswers::~DialogAnswers() {
    ui_.setSavePath(std::nullopt);
    ui_.setInputText(std::nullopt);
    ui_.setQuestionAnswer(std::nullopt);
}

namespace {

// What the phenotype data holds once a command has handed its values back.
exchange::ValueKind handedBackKind(const char* command, bool hadPhenotypes) {
    // The conversion to std::string makes this a comparison of text; two const char pointers would
    // compare addresses.
    if (std::string(command) == kCommandRwa) return exchange::ValueKind::RelativeWarps;
    if (std::string(command) == kCommandUniform) return exchange::ValueKind::Uniform;
    // Centroid sizes are merged into the phenotype data already there.
    return hadPhenotypes ? exchange::ValueKind::Values : exchange::ValueKind::CentroidSize;
}

// The score tables of a completed relative warp or uniform run.
bool writeScoreTables(Session& s, const std::string& stepName, const std::string& csv, const MorphometryRun& run) {
    // Reads the scores the run has just handed back to the data object. It also uses s.valueKind
    // for both tables, so the caller must have set that for this run first.
    const auto scores = phenotypeDataset(s, stepName);
    if (!scores) return false;
    const std::size_t axes = static_cast<std::size_t>(scorePositions(*scores));
    return writeFiles(s, stepName,
                      {{csv, exchange::valuesCsv(*scores, s.valueKind)},
                       {exchange::axesPath(csv), exchange::axesCsv(s.valueKind, run.singularValues, axes)}});
}

}  // namespace

int morphometryStep(Session& s, const std::string& stepName, const char* command, const ShapeRequest& r,
                    std::vector<double>* axisValues) {
    // The analyses count the specimens in 16 bits: more would stop them on a bare "Overflow".
    std::size_t specimens = 0;
    {
        const auto landmarks = landmarkData(s, stepName);
        if (!landmarks) return kExitFailed;
        specimens = landmarks->specimens();
    }
    // 32767 specimens still pass; 32768 are refused before the command starts.
    if (specimens > static_cast<std::size_t>(kInt16Max))
        return fail(s, stepName, "the landmark dataset has " + std::to_string(specimens) +
                                     " specimens, more than the 32767 the analyses count (16-bit); analyse at "
                                     "most 32767 at a time; no report written");
    // Has to be read before the run, which may itself fill the phenotype data; afterwards the
    // answer could no longer tell merged values from new ones.
    const bool hadPhenotypes = !s.data.store().MetaPhenoPop.empty();
    MorphometryRun run;
    {
        DialogAnswers answers(s, r.path, r.alphaText, r.affineAnswer);
        run = blnRunMorphometryCommand(s.data, command, "D0", r.scale, s.matrixFolder, false, s.landmarkNotes);
    }
    // Passed on before the status is tested, so the caller's vector is overwritten even when the
    // run failed.
    if (axisValues) *axisValues = run.axisValues;
    // This asks whether the values came back, not whether the run completed: a run that only lacks
    // its extra files goes on and gets the warning below.
    if (!run.status.handedBack()) return fail(s, stepName, runFailure(run.status, r.path));
    if (!r.quiet) printReport(s, r.path);
    if (!run.reflected.empty())
        s.err << "kervano: " << stepName << ": warning: " << reflectedWarning(run.reflected) << "\n";
    // The extras of a relative warp run are its matrix files.
    if (run.status.end == RunEnd::ExtrasNotWritten)
        s.err << "kervano: " << stepName << ": warning: "
              << runWarning(run.status, std::string(kLoadingsFile) + " and " + kReferenceFile) << "\n";
    s.valueKind = handedBackKind(command, hadPhenotypes);
    warnUnnoted(s, stepName, r.path, s.landmarkNotes);
    s.phenotypeNotes = phenotypeNotesAfter(command, hadPhenotypes, s.landmarkNotes, s.phenotypeNotes);
    // An empty result leaves the configurations of the previous fit in place.
    if (!run.aligned.empty()) s.aligned = std::move(run.aligned);
    // Must stay after the new valueKind and before run is moved into the results, as the tables
    // need both the kind and run.singularValues.
    if (r.csv && !writeScoreTables(s, stepName, *r.csv, run)) return kExitFailed;
    s.phenotypeName = command == std::string(kCommandDistances) ? "centroid size"
                      : command == std::string(kCommandRwa)     ? "relative warp"
                                                                : "uniform axis";
    s.results.take(std::move(run), command);
    if (command == std::string(kCommandRwa)) s.results.markEstimated(s.estimatedLandmarks);
    return kExitOk;
}

bool anovaStep(Session& s, const std::string& stepName, const char* command, const std::string& path,
               const std::string& indexText, AnovaRun& run) {
    // Only the check and its message are wanted here; the dataset itself is discarded, and the
    // command reads the data object.
    if (!phenotypeDataset(s, stepName)) return false;
    {
        DialogAnswers answers(s, path, indexText);
        run = blnRunAnovaCommand(s.data, command, "D0", false, s.phenotypeNotes);
    }
    if (!run.status.completed()) {
        fail(s, stepName, runFailure(run.status, path));
        return false;
    }
    // Takes run by const reference, so the caller can still read its own copy after the step.
    keepAnova(s, run);
    warnUnnoted(s, stepName, path, s.phenotypeNotes);
    return true;
}

std::string checkCsv(const StepOptions& options) {
    const auto csv = options.value("--csv");
    const auto report = options.value("-o");
    // One --csv name stands for two files, the table and its axes file, and neither may be the
    // report. Without both options there is nothing to compare.
    if (csv && report && (exchange::samePath(*csv, *report) || exchange::samePath(exchange::axesPath(*csv), *report)))
        return options.name() + ": --csv needs files of its own, not the report " + escapedText(*report);
    return {};
}

std::string checkExport(const StepOptions& options) {
    if (!options.value("-o")) return options.name() + ": name the file to write with -o FILE";
    return {};
}

bool writeFiles(Session& s, const std::string& step, const std::vector<std::pair<std::string, std::string>>& files) {
    return exchangeAction(s, step, [&] { exchange::writeOutputs(files, s.inputs); });
}

void keepAnova(Session& s, const AnovaRun& run) {
    std::string trait = s.phenotypeName;
    // Scores need their number to be told apart: "relative warp" at position 2 becomes "relative
    // warp 2". Centroid size is a single value and stays bare, and an unknown name stays empty.
    if (!trait.empty() && trait != "centroid size") trait += " " + std::to_string(run.position);
    s.results.take(run, trait);
}

void warnUnnoted(Session& s, const std::string& step, const std::string& report, const DataNotes& notes) {
    std::error_code ec;
    // With the error code the query does not throw; a path that cannot be examined counts as no
    // regular file and gets the warning.
    if (notes.reportLines.empty() || std::filesystem::is_regular_file(report, ec)) return;
    s.err << "kervano: " << step << ": warning: " << escapedText(report)
          << " is no file that can be read back, so it does not say";
    // Two lines A and B read: does not say "A" nor "B".
    for (std::size_t i = 0; i < notes.reportLines.size(); ++i)
        s.err << (i == 0 ? " \"" : " nor \"") << notes.reportLines[i] << "\"";
    s.err << "; write the report to a file\n";
}

int pictureStep(Session& s, const std::string& stepName, plots::Kind kind, const plots::Options& options,
                const plots::Canvas& canvas, const std::string& path) {
    // Made at the first picture and kept in the session, so later pictures reuse it.
    if (!s.painting) s.painting = std::make_unique<plots::GuiForPainting>();
    const plots::Drawn drawn = plots::draw(s.results, kind, options);
    if (!drawn.figure) return fail(s, stepName, drawn.problem);
    try {
        plots::save(*drawn.figure, canvas, path);
    } catch (const plots::PictureFileError& e) {
        return fail(s, stepName, e.what());
    }
    return kExitOk;
}

void printReport(Session& s, const std::string& path) {
    try {
        printFile(s.out, path);
    } catch (const RuntimeError&) {
        // The report could not be read back; the step's own result already says what happened.
    }
}

}  // namespace kervano::cli
