#include <algorithm>
#include <new>

#include "genetics_commands.h"
#include "noted_report.h"
#include "settings_command.h"

namespace kervano {

namespace {

// An empty text, or a list of values of the data as parseAnimalColumns reads it.
bool emptyOrValues(const std::string& text, i16 maximum, bool shapeScores) {
    return text.empty() || parseAnimalColumns(text, maximum, shapeScores).has_value();
}

}  // namespace

FormDialog frmAnimalModelSettings(i16 maximum, bool shapeScores) {
    const std::string name = shapeScores ? "RW" : "V";
    const std::string range = "from 1 to " + decimalText(maximum) + ", such as 1-5, 1,3,7-9 or " + name + "1-" + name +
                              decimalText(std::min<i16>(maximum, 3));
    FormDialog d;
    d.name = "frmAnimalModelSettings";
    d.title = "Animal model";
    d.remembered = true;
    FormField pedigree{"pedigree", "&Pedigree:", {}, "", [](const std::string& text) { return !text.empty(); },
                       "A CSV with the columns id,sire,dam; a parent 0, NA or empty is unknown. The ids are the "
                       "specimens' keys (1.2.3) unless the ids file maps them."};
    pedigree.file = true;
    d.fields.push_back(pedigree);
    FormField ids{"ids", "Specimen &ids:", {}, "", nullptr,
                  "A CSV with the columns key,id: the pedigree id of each specimen's key (empty: none)."};
    ids.file = true;
    d.fields.push_back(ids);
    d.fields.push_back({"values", "&Values:", {}, "",
                        [maximum, shapeScores](const std::string& text) { return emptyOrValues(text, maximum, shapeScores); },
                        "The values to analyse, " + range + " (empty: every value that is not a covariate)."});
    d.fields.push_back({"covariates", "&Covariates:", {}, "",
                        [maximum, shapeScores](const std::string& text) { return emptyOrValues(text, maximum, shapeScores); },
                        "Values fitted as fixed covariates, listed the same way (empty: none)."});
    return d;
}

std::optional<AnimalModelRequest> animalModelRequest(const FormAnswers& answers, i16 maximum, bool shapeScores,
                                                     std::string& problem) {
    problem.clear();
    if (answers.size() != 4 || answers[0].empty()) return std::nullopt;
    for (std::size_t i = 2; i < 4; ++i)
        if (!emptyOrValues(answers[i], maximum, shapeScores)) return std::nullopt;
    AnimalModelRequest request;
    request.pedigree = answers[0];
    request.ids = answers[1];
    if (!answers[2].empty()) request.options.columns = *parseAnimalColumns(answers[2], maximum, shapeScores);
    if (!answers[3].empty()) request.options.covariates = *parseAnimalColumns(answers[3], maximum, shapeScores);
    for (int c : request.options.columns)
        if (std::find(request.options.covariates.begin(), request.options.covariates.end(), c) !=
            request.options.covariates.end()) {
            problem = "value " + decimalText(c) + " is named among the values and among the covariates";
            return std::nullopt;
        }
    return request;
}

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
        if (!run.status.completed()) return run;
        run.results = std::move(*results);
        if (showPane) run.pane = paneText(path);
    } catch (const RuntimeError& e) {
        run.status.reason = run.status.end == RunEnd::NotWritten ? writeFailure(path, e) : e.description;
    } catch (const std::bad_alloc&) {
        run.status.reason = errorDescription(err::OutOfMemory);
    }
    return run;
}

AnimalModelRun blnRunAnimalModelCommand(IKERVANO_DATA& data, const std::string& mstrSelectedKey,
                                        const std::string& warpFolder, const DataNotes& notes) {
    return runSettingsCommand<AnimalModelRun>(
        data, mstrSelectedKey, kSaveAnimalTitle,
        [](const T_MetaPhenoPop& dataset, std::string& problem) -> std::optional<AnimalModelRequest> {
            const i16 maximum = scorePositions(dataset);
            const bool shapeScores = dataset.Tipo == kScoreDatasetType;
            const auto answers = ui().form(frmAnimalModelSettings(maximum, shapeScores));
            if (!answers) return std::nullopt;
            return animalModelRequest(*answers, maximum, shapeScores, problem);
        },
        [&](const std::string& path, const T_MetaPhenoPop& dataset, const AnimalModelRequest& request) {
            return runAnimalModel(path, "", dataset, request, warpFolder, true, notes);
        });
}

}  // namespace kervano
