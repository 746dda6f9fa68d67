// The Procrustes ANOVA command: the replicate labels of the dataset, the analysis with its report
// and CSV, and the button with its save dialog.
#include <new>

#include "morphometry_commands.h"

namespace kervano {
namespace {

// A specimen's key as files write it: without the dataset's part ("0.1.2.3" is "1.2.3").
std::string fileKey(const std::string& key) {
    // Only the part before the first dot is dropped, so the population, family and individual
    // parts stay together; a key without a dot is returned whole.
    const std::size_t dot = key.find('.');
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

// Labels are matched to specimens by position alone, so the walk through populations, families and
// individuals must keep dataset order and add exactly one label per specimen.
template <class Dataset>
std::vector<std::string> labelsOf(const Dataset& dataset, const ReplicateRecord& replicates) {
    std::vector<std::string> labels;
    // No record means no labels at all, which differs from a record that lacks a specimen: that
    // one throws below.
    if (replicates.empty()) return labels;
    for (const auto& pop : dataset.Population)
        for (const auto& fam : pop.Family)
            for (const auto& ind : fam.Individual) {
                const std::string key = fileKey(ind.Key);
                const auto it = replicates.individualOf.find(key);
                // A partial record is refused at the first specimen it lacks, since skipping one
                // would shift every later label onto the wrong specimen.
                if (it == replicates.individualOf.end())
                    throw ProcAnovaError("Specimen " + key + " has no individual in " + replicates.source +
                                         ", which gives the individual of the other replicate measurements; give it "
                                         "one there (column replicate_of), or move the table away to analyse without "
                                         "replicates");
                labels.push_back(it->second);
            }
    return labels;
}

// Shared by the planar and the 3-D analysis. The status is set to the outcome of a failure before
// each stage is tried: Stopped before the analysis, NotWritten before the files, Completed only
// after the notes are in. An early return therefore already carries the right end, and a new stage
// must keep this order.
template <class Dataset>
ProcAnovaRun analysedAndWritten(const std::string& path, const std::string& csvPath, const Dataset& dataset,
                                ProcAnovaOptions options, const ReplicateRecord& replicates, bool readPane,
                                const DataNotes& notes) {
    ProcAnovaRun run;
    run.path = path;
    run.result = true;
    run.status.end = RunEnd::Stopped;
    try {
        // The labels already in options are replaced only when there is a record. This stands
        // inside the try so that a specimen missing from the record is told in the same message
        // box as an analysis that cannot be made.
        if (!replicates.empty()) options.individualLabels = labelsOf(dataset, replicates);
        run.results = ProcrustesAnova(dataset, options);
    } catch (const ProcAnovaError& e) {
        ui().messageBox(e.what(), style::Exclamation, kProcAnovaTitle);
        return run;
    }
    run.status.end = RunEnd::NotWritten;
    // The results are already in run at this point, so a caller still has the tables and tests
    // when writing fails; the reason is filled in by the writer.
    if (!WriteProcAnovaFiles(path, csvPath, run.results, &run.status.reason)) return run;
    try {
        // The notes go in after the files are written because they are added to a report that
        // exists. A failure here leaves the end at NotWritten although the report itself stands.
        addReportNotes(path, notes.reportLines);
    } catch (const RuntimeError& e) {
        run.status.reason = writeFailure(path, e);
        return run;
    }
    run.status.end = RunEnd::Completed;
    // Read last, so that the pane text includes the notes put at the head of the report.
    if (readPane) run.pane = paneText(path);
    return run;
}

}  // namespace

std::vector<std::string> replicateLabels(const T_MetaPopulation& dataset, const ReplicateRecord& replicates) {
    return labelsOf(dataset, replicates);
}

std::vector<std::string> replicateLabels(const LandmarkDataset& dataset, const ReplicateRecord& replicates) {
    return labelsOf(dataset, replicates);
}

ProcAnovaRun runProcrustesAnova(const std::string& path, const std::string& csvPath, const T_MetaPopulation& dataset,
                                ProcAnovaOptions options, const ReplicateRecord& replicates, bool readPane,
                                const DataNotes& notes) {
    return analysedAndWritten(path, csvPath, dataset, std::move(options), replicates, readPane, notes);
}

ProcAnovaRun runProcrustesAnova(const std::string& path, const std::string& csvPath, const LandmarkDataset& dataset,
                                ProcAnovaOptions options, const ReplicateRecord& replicates, bool readPane,
                                const DataNotes& notes) {
    return analysedAndWritten(path, csvPath, dataset, std::move(options), replicates, readPane, notes);
}

// Asks for the report path, finds the dataset of the selected node and hands it to
// runProcrustesAnova with an empty CSV path, so no CSV is written from the button.
ProcAnovaRun blnRunProcAnovaCommand(IKERVANO_DATA& data, const std::string& mstrSelectedKey, bool Escala,
                                    const ReplicateRecord& replicates, const DataNotes& notes) {
    ProcAnovaRun run;
    // The dataset's key is the second character, so a shorter key names no dataset; "I", "D" and
    // "M" are nodes or prefixes without one.
    if (mstrSelectedKey == "I" || mstrSelectedKey == "D" || mstrSelectedKey == "M" || mstrSelectedKey.size() < 2) return run;
    try {
        const auto path = ui().saveAs(kSaveDialogTitle, kSaveDialogExtension);
        // Cancelling leaves before the hourglass is set, so there is no pointer to restore.
        if (!path || path->empty()) return run;
        ui().doEvents();
        ui().setMousePointer(pointer::Hourglass);
        // A data object that lends its datasets in place lends this one, which nothing changes
        // while the command runs; any other is asked for a copy.
        const std::string key = mstrSelectedKey.substr(1, 1);
        const auto* views = dynamic_cast<const IDatasetViews*>(&data);
        ProcAnovaOptions options;
        options.scale = Escala;
        // The dimension is asked first, and only a dataset in space is fetched by the 3-D view; a
        // null pointer here means the planar branch.
        if (const LandmarkDataset* space =
                views && views->LandmarkDimension(key) == 3 ? views->SpaceDatasetView(key) : nullptr) {
            run = runProcrustesAnova(*path, "", *space, options, replicates, true, notes);
        } else {
            const T_MetaPopulation* lent = views ? views->DatasetView(key) : nullptr;
            // The Variant owns the copy when nothing is lent, and the dataset is passed on by
            // reference into it, so it must live until the analysis returns. Content of another
            // type raises "Type mismatch", which ends up as the reason below.
            const Variant selection = lent ? Variant() : data.GetAnySelection(key);
            run = runProcrustesAnova(*path, "", lent ? *lent : selection.as<T_MetaPopulation>(), options, replicates,
                                     true, notes);
        }
    } catch (const FileError& e) {
        run.status.reason = e.reason();
    } catch (const RuntimeError& e) {
        run.status.reason = e.description;
    } catch (const std::bad_alloc&) {
        run.status.reason = errorDescription(err::OutOfMemory);
    }
    // Reached after success and after the failures caught above, so neither leaves the hourglass
    // showing.
    ui().setMousePointer(pointer::Default);
    return run;
}

}  // namespace kervano
