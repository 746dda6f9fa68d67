/*
 * Runs an animal model from its input files to the written report, moving run.status.end forward
 * as stages succeed: Stopped until there are results, NotWritten until the files are in place,
 * then Completed. An early return or a trapped error thus leaves the stage reached in the status.
 * The results are handed over only once the notes are in the report too.
 */
#include <new>

#include "genetics_commands.h"
#include "noted_report.h"

namespace kervano {

AnimalModelRun runAnimalModel(const std::string& path, const std::string& csvPath, const T_MetaPhenoPop& dataset,
                              const AnimalModelRequest& request, const std::string& warpFolder, bool showPane,
                              const DataNotes& notes) {
    AnimalModelRun run;
    run.path = path;
    run.notes = notes;
    run.result = true;
    run.status.end = RunEnd::Stopped;
    try {
        std::string why;
        const std::optional<Pedigree> pedigree = readPedigree(request.pedigree, why);
        AnimalOptions options = request.options;
        if (pedigree && !request.ids.empty()) options.ids = readSpecimenIds(request.ids, why);
        std::optional<AnimalResults> results;
        // A requested ids file that was refused leaves options.ids empty, and the fit is skipped
        // instead of falling back to keys; why then holds the reason.
        if (pedigree && (request.ids.empty() || options.ids)) results = fitAnimalModel(dataset, *pedigree, options, why);
        if (!results) {
            run.status.reason = why;
            return run;
        }
        run.status.end = RunEnd::NotWritten;
        if (results->shapeScores && results->joint.scores >= 2) {
            std::string note;
            const std::optional<mv::WarpGeometry> warps = mv::readWarpGeometry(warpFolder, note);
            addAnimalDisplacements(*results, warps, note);
        }
        try {
            writeAnimalModelFiles(path, csvPath, *results);
        } catch (const FileError& e) {
            // Neither file is in place; say which one failed.
            run.status.reason = e.path == csvPath && csvPath != path ? path + " was not written: " + e.reason() : e.reason();
            return run;
        }
        run.status.end = RunEnd::Completed;
        noteGeneticsReport(run.status, path, notes);
        // Adding the notes can turn Completed back into NotWritten.
        if (!run.status.completed()) return run;
        run.results = std::move(*results);
        if (showPane) run.pane = paneText(path);
    } catch (const RuntimeError& e) {
        // The stage reached picks the wording: after the fit, a failure is reported against the
        // path.
        run.status.reason = run.status.end == RunEnd::NotWritten ? writeFailure(path, e) : e.description;
    } catch (const std::bad_alloc&) {
        run.status.reason = errorDescription(err::OutOfMemory);
    }
    return run;
}

}  // namespace kervano
