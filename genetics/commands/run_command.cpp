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
    if (const auto text = ui().inputText(dialog)) ANOVAIndex = isNumeric(*text) ? cint16(*text) : i16(1);
    ui().setMousePointer(pointer::Hourglass);
}

}  // namespace

std::string designOfButton(const std::string& buttonKey) {
    if (buttonKey == kCommandHalfSib) return kDesignHalf;
    if (buttonKey == kCommandFullSib) return kDesignFull;
    return {};
}

AnovaRun runNestedAnova(const std::string& path, const T_MetaPhenoPop& dataset, const std::string& design,
                        i16 position, bool showPane, const DataNotes& notes) {
    AnovaRun run;
    run.path = path;
    // The report of shape scores is a block appended to the file: its notes go after its own title.
    std::uintmax_t blockStart = 0;
    if (dataset.Tipo == kScoreDatasetType && !notes.reportLines.empty()) {
        std::error_code error;
        blockStart = std::filesystem::file_size(path, error);
        if (error) blockStart = 0;
    }
    run.status.end = CalculateNestedAnova(path, dataset, run.populations, run.all, design, position) ? RunEnd::Completed
                                                                                                      : RunEnd::Stopped;
    noteGeneticsReport(run.status, path, notes, blockStart);
    if (showPane) run.pane = paneText(path);
    run.result = true;
    run.design = design;
    run.position = position;
    run.datasetKey = dataset.Key;
    for (const T_PhenoPop& pop : dataset.PhenoPop) run.populationKeys.push_back(pop.Key);
    run.shapeScores = dataset.Tipo == kScoreDatasetType;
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
            if (dataset.Tipo != kScoreDatasetType)
                ANOVAIndex = 1;
            else
                askIndex(dataset);
            const auto path = ui().saveAs(kSaveDialogTitle, kSaveDialogExtension);
            if (path && !path->empty()) {
                ui().doEvents();
                run = runNestedAnova(*path, dataset, designOfButton(buttonKey), ANOVAIndex, showPane, notes);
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
    const double total = all.VAmongFam + all.VWithin;
    if (!parsed || total == 0.0) return std::nullopt;
    return additiveFactor(*parsed) * all.VAmongFam / total;
}

}  // namespace kervano
