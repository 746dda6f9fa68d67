#include <new>
#include <utility>

#include "morphometry/distances/distances.h"
#include "morphometry/shape/shape.h"
#include "morphometry_commands.h"
#include "run_command_internal.h"

namespace kervano {

using namespace commands_detail;

namespace {

void keepFit(MorphometryRun& run, ShapeFitDetail& fit) {
    run.aligned = std::move(fit.aligned);
    run.consensus = std::move(fit.consensus);
    run.singularValues = std::move(fit.singularValues);
}

std::string inFolder(const std::string& folder, const char* name) {
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

// The ALPHA dialog: Continue takes the text (0 when it is not a number); any other way of
// closing leaves dblALFA as it was.
void askAlpha() {
    if (const auto text = ui().inputText(frmInputALFA())) dblALFA = isNumeric(*text) ? localeValue(*text) : 0.0;
}

// The distances are written as they are computed, one matrix at a time; the centroid sizes reach
// the data object only once the report is in place.
void distances(IKERVANO_DATA& data, const T_MetaPopulation& dataset, MorphometryRun& run) {
    StreamedDistances results = CalculateAndWriteDistances(run.path, dataset);
    noteAnalysis(run, true);
    run.status.reason = std::move(results.failure);
    if (!noteReport(run, results.reportWritten)) return;
    if (LoadCalculatedPhenotypes(data, results.sizes, kKindDistancesCentroidSize)) run.status.end = RunEnd::Completed;
    run.values = centroidSizes(dataset, results.sizes);
}

void relativeWarps(IKERVANO_DATA& data, const T_MetaPopulation& dataset, bool scale, MorphometryRun& run,
                   Matrix& loadings, Matrix& reference) {
    std::vector<T_MorfoPop> configurations;
    T_MetaPhenoPop scores;
    ShapeFitDetail fit;
    noteAnalysis(run, CalculateRelativeWarps(scale, dblALFA, dataset, configurations, scores, run.axisValues, loadings,
                                         reference, &fit));
    if (!run.status.analysed()) return;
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
    run.values = StoreAndReturnShapePhenotypes(data, std::move(scores));
    run.status.end = RunEnd::ExtrasNotWritten;  // until the matrix files are appended
    run.residuals = std::move(configurations);
    run.consensus = reference;
    run.alpha = dblALFA;
    run.principalWarps = std::move(fit.principalWarps);
}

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
    keepFit(run, fit);
    scores.Tipo = kScoreDatasetType;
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
    for (std::size_t k = 0; k < reflected.size() && k < kShown; ++k) keys += (k ? ", " : "") + reflected[k];
    if (reflected.size() > kShown) keys += " and " + std::to_string(reflected.size() - kShown) + " more";
    return "the fit reflected " + std::to_string(reflected.size()) +
           (reflected.size() == 1 ? " specimen" : " specimens") + " to superimpose " +
           (reflected.size() == 1 ? "it" : "them") + " (mirror images of the others): " + keys +
           "; check how they were digitised (the report names every one)";
}

MorphometryRun blnRunMorphometryCommand(IKERVANO_DATA& data, const std::string& buttonKey,
                                        const std::string& mstrSelectedKey, bool Escala,
                                        const std::string& matrixFolder, bool readPane, const DataNotes& notes) {
    MorphometryRun run;
    run.notes = notes;
    if (mstrSelectedKey == "I" || mstrSelectedKey == "D" || mstrSelectedKey == "M" || mstrSelectedKey.empty())
        return run;
    try {
        if (buttonKey == kCommandRwa) askAlpha();
        const auto path = ui().saveAs(kSaveDialogTitle, kSaveDialogExtension);
        if (!path || path->empty()) return run;
        run.path = *path;
        run.status.end = RunEnd::Stopped;
        ui().doEvents();
        ui().setMousePointer(pointer::Hourglass);

        Matrix loadings, reference;
        if (buttonKey == kCommandDistances || buttonKey == kCommandRwa || buttonKey == kCommandUniform) {
            // A data object that lends its datasets in place lends this one, which nothing changes
            // while the command runs; any other is asked for a copy.
            const std::string key = mstrSelectedKey.substr(1, 1);
            const auto* views = dynamic_cast<const IDatasetViews*>(&data);
            const LandmarkDataset* space = views && views->LandmarkDimension(key) == 3 ? views->SpaceDatasetView(key) : nullptr;
            const T_MetaPopulation* lent = views && !space ? views->DatasetView(key) : nullptr;
            const Variant selection = lent || space ? Variant() : data.GetAnySelection(key);
            if (space) {
                run.dimension = 3;
                if (buttonKey == kCommandDistances)
                    spaceDistances(data, *space, run);
                else if (buttonKey == kCommandRwa)
                    spaceRelativeWarps(data, *space, Escala, dblALFA, run, loadings, reference);
                else
                    spaceUniform(data, *space, Escala, run);
            } else if (const T_MetaPopulation& dataset = lent ? *lent : selection.as<T_MetaPopulation>();
                       buttonKey == kCommandDistances)
                distances(data, dataset, run);
            else if (buttonKey == kCommandRwa)
                relativeWarps(data, dataset, Escala, run, loadings, reference);
            else
                uniformComponent(data, dataset, Escala, run);
        } else {
            run.status.end = RunEnd::Completed;  // no command of that key: nothing computed, the file is shown
        }

        if (run.status.analysed()) {
            // A report that could not be written left the earlier one in place: not shown.
            if (readPane && run.status.reportWritten()) run.pane = paneText(run.path);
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
    ui().setMousePointer(pointer::Default);
    return run;
}

DataNotes phenotypeNotesAfter(const std::string& buttonKey, bool hadPhenotypes, const DataNotes& landmarkNotes,
                              const DataNotes& phenotypeNotes) {
    const bool merged = buttonKey == kCommandDistances && hadPhenotypes;
    return merged && landmarkNotes.reportLines.empty() ? phenotypeNotes : landmarkNotes;
}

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

}  // namespace kervano
