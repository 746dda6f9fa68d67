/*
 * Runs the distances, relative warps and uniform component commands on the dataset of the selected
 * node, and shares out the explained variation per axis. The dispatcher asks for ALPHA and the
 * report path, finds the dataset and passes it to the planar or the 3-D analysis. Each analysis
 * writes its report first and hands its values to the data object only afterwards; the dispatcher
 * then adds the left-out note, reads the pane and appends the matrix files. The run's status
 * records how far this got and decides which later steps happen, so the order of the steps
 * matters.
 */
#include <algorithm>
#include <new>
#include <utility>

#include "morphometry/distances/distances.h"
#include "morphometry/shape/shape.h"
#include "morphometry_commands.h"
#include "run_command_internal.h"

namespace kervano {

using namespace commands_detail;

namespace {

// Moves these members out of fit, so anything that reads fit.aligned, such as reflectedSpecimens,
// has to run before it. The principal warps stay in fit for relativeWarps to take later.
void keepFit(MorphometryRun& run, ShapeFitDetail& fit) {
    run.aligned = std::move(fit.aligned);
    run.consensus = std::move(fit.consensus);
    run.singularValues = std::move(fit.singularValues);
}

// An empty folder gives the bare name, which the system resolves against the current folder;
// prefixing "/" there would point to the root instead.
std::string inFolder(const std::string& folder, const char* name) {
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

// The ALPHA dialog: Continue takes the text (0 when it is not a number); any other way of
// closing leaves dblALFA as it was.
void askAlpha() {
    if (const auto text = ui().inputText(frmInputALFA())) dblALFA = isNumeric(*text) ? localeValue(*text) : 0.0;
}

// The distances are written as they are computed, one matrix at a time; the centroid sizes reach
// the data object only once the report is in place, and once: running Dist&CS again on the same
// landmarks leaves them as the first run added them.
void distances(IKERVANO_DATA& data, const T_MetaPopulation& dataset, MorphometryRun& run) {
    StreamedDistances results = CalculateAndWriteDistances(run.path, dataset);
    // Calculation and writing are one step here, so the analysis is noted as done without a result
    // to test; a failure shows in the reason and in reportWritten.
    noteAnalysis(run, true);
    run.status.reason = std::move(results.failure);
    if (!noteReport(run, results.reportWritten)) return;
    // The run is Completed only if the sizes reached the data object; the values for the pictures
    // are filled in either way.
    if (loadCentroidSizes(data, results.sizes)) run.status.end = RunEnd::Completed;
    run.values = centroidSizes(dataset, results.sizes);
}

// Analyses, writes the report, then stores the scores. loadings and reference are returned to the
// dispatcher, which appends them to the matrix files once this has succeeded.
void relativeWarps(IKERVANO_DATA& data, const T_MetaPopulation& dataset, bool scale, MorphometryRun& run,
                   Matrix& loadings, Matrix& reference) {
    std::vector<T_MorfoPop> configurations;
    T_MetaPhenoPop scores;
    ShapeFitDetail fit;
    noteAnalysis(run, CalculateRelativeWarps(scale, dblALFA, dataset, configurations, scores, run.axisValues, loadings,
                                         reference, &fit));
    if (!run.status.analysed()) return;
    // Must come before keepFit, which moves fit.aligned away.
    run.reflected = reflectedSpecimens(dataset, fit.aligned);
    keepFit(run, fit);
    scores.Tipo = kScoreDatasetType;
    if (!noteReport(run, WriteRWAReport(run.path, scores, run.axisValues, &run.status.reason, run.reflected))) {
        // The report was not the problem when the results cannot be put into one.
        if (std::string why = relativeWarpSharesProblem(run.axisValues, dblALFA, configurations, reference);
            !why.empty()) {
            run.status.end = RunEnd::Stopped;
            run.status.reason = std::move(why);
        }
        return;
    }
    // The scores are moved into the store, so the report, which reads them, has to be written
    // before this.
    run.values = StoreAndReturnShapePhenotypes(data, std::move(scores));
    run.status.end = RunEnd::ExtrasNotWritten;  // until the matrix files are appended
    run.residuals = std::move(configurations);
    // Replaces the consensus that keepFit took from the fit with the configuration that goes into
    // the matrix file. It is copied, not moved, because the dispatcher still has to print it.
    run.consensus = reference;
    run.alpha = dblALFA;
    run.principalWarps = std::move(fit.principalWarps);
}

// Follows the same order as relativeWarps but has no matrix files, so it is Completed as soon as
// the scores are stored.
void uniformComponent(IKERVANO_DATA& data, const T_MetaPopulation& dataset, bool scale, MorphometryRun& run) {
    std::vector<T_MorfoPop> configurations;
    T_MetaPhenoPop scores;
    ShapeFitDetail fit;
    noteAnalysis(run, CalculateUniformComponent(scale, dataset, configurations, scores, run.axisValues, &fit));
    // Its shares of 0 / 0 stop it without a word.
    if (!run.status.analysed() && superimposedAlike(configurations))
        run.status.reason = noShapeVariation("the uniform component");
    if (!run.status.analysed()) return;
    run.reflected = reflectedSpecimens(dataset, fit.aligned);
    // Kept before the report is written, so the aligned configurations and the consensus are in
    // the run even when the report fails; values and residuals are set only after it succeeds.
    keepFit(run, fit);
    scores.Tipo = kScoreDatasetType;
    scores.File = kUniformScoresFile;
    if (!noteReport(run, WriteUniformReport(run.path, scores, run.axisValues, &run.status.reason, run.reflected)))
        return;
    run.values = StoreAndReturnShapePhenotypes(data, std::move(scores));
    run.status.end = RunEnd::Completed;
    run.residuals = std::move(configurations);
}

}  // namespace

std::string reflectedWarning(const std::vector<std::string>& reflected) {
    constexpr std::size_t kShown = 10;
    std::string keys;
    // Twelve reflected specimens give the first ten keys separated by commas and then " and 2
    // more"; ten or fewer are listed in full.
    for (std::size_t k = 0; k < reflected.size() && k < kShown; ++k) keys += (k ? ", " : "") + reflected[k];
    if (reflected.size() > kShown) keys += " and " + std::to_string(reflected.size() - kShown) + " more";
    return "the fit reflected " + std::to_string(reflected.size()) +
           (reflected.size() == 1 ? " specimen" : " specimens") + " to superimpose " +
           (reflected.size() == 1 ? "it" : "them") + " (mirror images of the others): " + keys +
           "; check how they were digitised (the report names every one)";
}

// Once a path is chosen, the end starts at Stopped and moves on as stages succeed, so an exception
// at any later point leaves it at the last stage reached. Fields already filled in are kept, and
// result stays false because it is set last.
MorphometryRun blnRunMorphometryCommand(IKERVANO_DATA& data, const std::string& buttonKey,
                                        const std::string& mstrSelectedKey, bool Escala,
                                        const std::string& matrixFolder, bool readPane, const DataNotes& notes,
                                        const std::vector<std::string>& leftOut) {
    MorphometryRun run;
    run.notes = notes;
    // These keys name no dataset, and an empty one has no second character to read; the run goes
    // back untouched apart from its notes.
    if (mstrSelectedKey == "I" || mstrSelectedKey == "D" || mstrSelectedKey == "M" || mstrSelectedKey.empty())
        return run;
    try {
        // ALPHA is asked before the save dialog and kept in dblALFA, so cancelling the save
        // afterwards still leaves the new value for the next run.
        if (buttonKey == kCommandRwa) askAlpha();
        const char* title = buttonKey == kCommandRwa       ? kSaveRwaTitle
                            : buttonKey == kCommandUniform ? kSaveUniformTitle
                                                           : kSaveDialogTitle;
        const auto path = ui().saveAs(title, kSaveDialogExtension);
        if (!path || path->empty()) return run;
        run.path = *path;
        run.status.end = RunEnd::Stopped;
        ui().doEvents();
        ui().setMousePointer(pointer::Hourglass);

        // Declared outside the dispatch because the relative warps fill them in and the append
        // step further down prints them.
        Matrix loadings, reference;
        if (buttonKey == kCommandDistances || buttonKey == kCommandRwa || buttonKey == kCommandUniform) {
            // A data object that lends its datasets in place lends this one, which nothing changes
            // while the command runs; any other is asked for a copy.
            const std::string key = mstrSelectedKey.substr(1, 1);
            const auto* views = dynamic_cast<const IDatasetViews*>(&data);
            const LandmarkDataset* space = views && views->LandmarkDimension(key) == 3 ? views->SpaceDatasetView(key) : nullptr;
            if (space) {
                run.dimension = 3;
                // The reduced copy is made only when something is left out; otherwise the
                // reference below points straight at the lent dataset. The copy must stay in this
                // scope while the reference is used.
                const LandmarkDataset kept = leftOut.empty() ? LandmarkDataset() : withoutSpecimens(*space, leftOut);
                const LandmarkDataset& dataset = leftOut.empty() ? *space : kept;
                if (buttonKey == kCommandDistances)
                    spaceDistances(data, dataset, run);
                else if (buttonKey == kCommandRwa)
                    spaceRelativeWarps(data, dataset, Escala, dblALFA, run, loadings, reference);
                else
                    spaceUniform(data, dataset, Escala, run);
            } else {
                const T_MetaPopulation* lent = views ? views->DatasetView(key) : nullptr;
                // Owns the dataset when the data object lends none, so it has to outlive the
                // analysis that works on a reference into it.
                const Variant selection = lent ? Variant() : data.GetAnySelection(key);
                const T_MetaPopulation& whole = lent ? *lent : selection.as<T_MetaPopulation>();
                const T_MetaPopulation kept = leftOut.empty() ? T_MetaPopulation() : withoutSpecimens(whole, leftOut);
                const T_MetaPopulation& dataset = leftOut.empty() ? whole : kept;
                if (buttonKey == kCommandDistances)
                    distances(data, dataset, run);
                else if (buttonKey == kCommandRwa)
                    relativeWarps(data, dataset, Escala, run, loadings, reference);
                else
                    uniformComponent(data, dataset, Escala, run);
            }
        } else {
            run.status.end = RunEnd::Completed;  // no command of that key: nothing computed, the file is shown
        }

        // Added before the pane is read, so that the pane shows it too, and only to a report this
        // run has written; otherwise the note would land in an earlier report.
        if (run.status.reportWritten() && !leftOut.empty()) appendBlocks({{run.path, leftOutNote(leftOut)}});
        if (run.status.analysed()) {
            // A report that could not be written left the earlier one in place: not shown.
            if (readPane && run.status.reportWritten()) run.pane = paneText(run.path);
            // At this point the end is ExtrasNotWritten. If appending throws, it stays so and the
            // reason tells why, while the report and the stored scores remain; only after both
            // blocks are in does it become Completed.
            if (buttonKey == kCommandRwa && run.status.handedBack()) {
                // Both matrix files or neither, and only for a report that is in place.
                appendBlocks({{inFolder(matrixFolder, kLoadingsFile),
                               printedMatrix("FILE: " + run.path + "  Relative Warp Loadings ALFA = ", dblALFA,
                                             loadings)},
                              {inFolder(matrixFolder, kReferenceFile),
                               printedMatrix("FILE: " + run.path + "    Reference Configuration ALFA = ", dblALFA,
                                             reference)}});
                run.status.end = RunEnd::Completed;
            }
            run.result = true;
        }
    } catch (const FileError& e) {
        run.status.reason = e.reason();
    } catch (const RuntimeError& e) {
        run.status.reason = e.description;
    } catch (const std::bad_alloc&) {
        run.status.reason = errorDescription(err::OutOfMemory);
    }
    // The early returns inside the try come before the hourglass is set, so the pointer needs
    // resetting only here.
    ui().setMousePointer(pointer::Default);
    return run;
}

// Only centroid sizes join values that are already there; the other commands bring the landmark
// notes with them. For a merge, landmark notes without report lines would wipe what the existing
// phenotypes say, so the phenotype notes are kept in that case.
DataNotes phenotypeNotesAfter(const std::string& buttonKey, bool hadPhenotypes, const DataNotes& landmarkNotes,
                              const DataNotes& phenotypeNotes) {
    const bool merged = buttonKey == kCommandDistances && hadPhenotypes;
    return merged && landmarkNotes.reportLines.empty() ? phenotypeNotes : landmarkNotes;
}

// Values 3 and 1 give shares 0.9 and 0.1 when squared (9/10 and 1/10), and 0.75 and 0.25 when not.
// The test for a zero total avoids 0/0, and no values give no shares.
std::vector<double> axisShares(const std::vector<double>& values, bool squared) {
    double total = 0.0;
    for (double v : values) total += squared ? v * v : v;
    std::vector<double> shares;
    for (double v : values) shares.push_back(total != 0.0 ? (squared ? v * v : v) / total : 0.0);
    return shares;
}

double shareOfFirstAxis(const std::vector<double>& values, bool squared) {
    const std::vector<double> shares = axisShares(values, squared);
    return shares.empty() ? 0.0 : shares[0];
}

namespace commands_detail {
namespace {

// Phenotype dataset 0, or Empty when the data object holds none.
Variant phenotypeDatasetOf(IKERVANO_DATA& data) {
    // Turning the error into an Empty value lets loadCentroidSizes test with holds whether there
    // was a dataset, so a first run with no phenotypes is not a failure.
    try {
        return data.GetAnyPhenoSelection("0");
    } catch (const RuntimeError&) {
        return {};
    }
}

// Whether after is before with the last value of each individual that got one given once more:
// the same centroid sizes loaded a second time.
bool lastValueRepeated(const T_MetaPhenoPop& before, const T_MetaPhenoPop& after) {
    // With 5, 12.3 before, the values 5, 12.3, 12.3 after are a repeat, while 5, 12.3, 12.4 are
    // new sizes. One individual that does not fit, or a different shape of the dataset, makes the
    // whole answer false.
    if (before.PhenoPop.size() != after.PhenoPop.size()) return false;
    bool any = false;
    for (std::size_t p = 0; p < before.PhenoPop.size(); ++p) {
        const auto& bp = before.PhenoPop[p].PhenoFam;
        const auto& ap = after.PhenoPop[p].PhenoFam;
        if (bp.size() != ap.size()) return false;
        for (std::size_t f = 0; f < bp.size(); ++f) {
            const auto& bi = bp[f].PhenoIndiv;
            const auto& ai = ap[f].PhenoIndiv;
            if (bi.size() != ai.size()) return false;
            for (std::size_t i = 0; i < bi.size(); ++i) {
                const auto& b = bi[i].Phenotypes;
                const auto& a = ai[i].Phenotypes;
                if (a == b) continue;  // an individual without landmarks
                // The test for empty comes first because back() needs an element; the size test
                // then ensures that a has one more value than b, so comparing all of b against a
                // stays within it.
                if (b.empty() || a.size() != b.size() + 1 || a.back() != b.back() ||
                    !std::equal(b.begin(), b.end(), a.begin()))
                    return false;
                any = true;
            }
        }
    }
    // Two identical datasets repeat nothing, so at least one individual must have received its
    // last value again.
    return any;
}

}  // namespace

// Loads the sizes first and undoes the load if it only repeated the previous one. The state before
// has to be fetched ahead of the load, since it serves both for the comparison and as what is put
// back.
bool loadCentroidSizes(IKERVANO_DATA& data, const std::vector<T_DistancesAndCentroidSize>& sizes) {
    const Variant before = phenotypeDatasetOf(data);
    if (!LoadCalculatedPhenotypes(data, sizes, kKindDistancesCentroidSize)) return false;
    // Without an earlier phenotype dataset there is nothing to repeat, and the load stands.
    // Putting the old dataset back still counts as success, because the sizes are already in it.
    if (before.holds<T_MetaPhenoPop>()) {
        const Variant after = phenotypeDatasetOf(data);
        if (after.holds<T_MetaPhenoPop>() && lastValueRepeated(before.as<T_MetaPhenoPop>(), after.as<T_MetaPhenoPop>()))
            data.InitiallizeMetaPhenoPop(before);
    }
    return true;
}

}  // namespace commands_detail

}  // namespace kervano
