#include <filesystem>
#include <new>
#include <system_error>

#include "genetics_commands.h"
#include "noted_report.h"

namespace kervano {
namespace {

// The index dialog: Continue takes the text rounded half to even (1 when it is not a number);
// any other way of closing leaves ANOVAIndex as it was.
void askIndex(const T_MetaPhenoPop& dataset) {
    ui().setMousePointer(pointer::Default);
    const InputDialog dialog = frmInputANOVAindex(scorePositions(dataset));
    // "2.5" becomes 2 and "3.5" becomes 4.
    if (const auto text = ui().inputText(dialog)) ANOVAIndex = isNumeric(*text) ? cint16(*text) : i16(1);
    ui().setMousePointer(pointer::Hourglass);
}

// The number of values of the first individual; 0 when there is none (the analysis says why).
i16 valuesOf(const T_MetaPhenoPop& dataset) {
    try {
        return scorePositions(dataset);
    } catch (const RuntimeError&) {
        return 0;
    }
}

}  // namespace

std::string designOfButton(const std::string& buttonKey) {
    if (buttonKey == kCommandHalfSib) return kDesignHalf;
    if (buttonKey == kCommandFullSib) return kDesignFull;
    return {};
}

AnovaRun runNestedAnova(const std::string& path, const T_MetaPhenoPop& dataset, const std::string& design,
                        i16 position, bool replace, bool showPane, const DataNotes& notes) {
    AnovaRun run;
    run.path = path;
    const OpenMode blocks = replace ? OpenMode::Output : OpenMode::Append;
    // The report of shape scores is a block appended to the file: its notes go after its own title.
    std::uintmax_t blockStart = 0;
    if (dataset.Tipo == kScoreDatasetType && !replace && !notes.reportLines.empty()) {
        std::error_code error;
        blockStart = std::filesystem::file_size(path, error);
        if (error) blockStart = 0;
    }
    run.status.end = CalculateNestedAnova(path, dataset, run.populations, run.all, design, position, blocks)
                         ? RunEnd::Completed
                         : RunEnd::Stopped;
    noteGeneticsReport(run.status, path, notes, blockStart);
    if (showPane) run.pane = paneText(path);
    run.result = true;
    run.design = design;
    run.position = position;
    run.datasetKey = dataset.Key;
    for (const T_PhenoPop& pop : dataset.PhenoPop) run.populationKeys.push_back(pop.Key);
    run.shapeScores = dataset.Tipo == kScoreDatasetType;
    run.scoreName = scoreAxisName(dataset);
    return run;
}

AnovaRun blnRunAnovaCommand(IKERVANO_DATA& data, const std::string& buttonKey, const std::string& mstrSelectedKey,
                            bool showPane, const DataNotes& notes) {
    AnovaRun run;
    ui().setMousePointer(pointer::Hourglass);
    try {
        if (mstrSelectedKey != "I" && mstrSelectedKey != "D" && mstrSelectedKey != "M") {
            const Variant selection = data.GetAnyPhenoSelection(mstrSelectedKey.substr(mstrSelectedKey.empty() ? 0 : 1, 1));
            const T_MetaPhenoPop dataset = selection.as<T_MetaPhenoPop>();
            // Shape scores, and measured phenotypes of more than one value (a centroid size added
            // to a phenotypes file among them), ask which value to analyse.
            // Measured phenotypes start at the first value, which a closed dialog keeps.
            if (dataset.Tipo != kScoreDatasetType) ANOVAIndex = 1;
            if (dataset.Tipo == kScoreDatasetType || valuesOf(dataset) > 1) askIndex(dataset);
            const char* title = buttonKey == kCommandFullSib ? kSaveFullSibTitle : kSaveHalfSibTitle;
            // The blocks of shape scores are appended to the file: the dialog asks so.
            const std::optional<SaveChoice> chosen =
                dataset.Tipo == kScoreDatasetType ? ui().saveReport(title, kSaveDialogExtension)
                                                  : [&]() -> std::optional<SaveChoice> {
                const auto path = ui().saveAs(title, kSaveDialogExtension);
                if (!path) return std::nullopt;
                return SaveChoice{*path, true};
            }();
            if (chosen && !chosen->path.empty()) {
                ui().doEvents();
                run = runNestedAnova(chosen->path, dataset, designOfButton(buttonKey), ANOVAIndex, chosen->replace,
                                     showPane, notes);
            }
        }
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    ui().setMousePointer(pointer::Default);
    return run;
}

std::optional<double> pooledHeritability(const std::string& design, const T_MetaPopAnova& all) {
    const auto parsed = parseAnovaDesign(design);
    // With a factor of 4, VAmongFam 1 and VWithin 7 give 4 * 1 / 8 = 0.5. Components that cancel
    // exactly, such as 1 and -1, give nothing, just as two zeros do.
    const double total = all.VAmongFam + all.VWithin;
    if (!parsed || total == 0.0) return std::nullopt;
    return additiveFactor(*parsed) * all.VAmongFam / total;
}

}  // namespace kervano
