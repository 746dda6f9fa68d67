#include <new>

#include "genetics_commands.h"
#include "noted_report.h"

namespace kervano {

InputDialog frmInputGMatrixDesign() {
    return {"frmInputGMatrixDesign", "Enter the design (half or full):", kDesignHalf,
            [](const std::string& text) { return parseAnovaDesign(text).has_value(); }};
}

InputDialog frmInputGMatrixColumns(i16 maximum) {
    return {"frmInputGMatrixColumns", "Enter the values to analyse (1-" + decimalText(maximum) + "):",
            maximum > 1 ? "1-" + decimalText(maximum) : std::string("1"),
            [maximum](const std::string& text) { return parseColumns(text, maximum).has_value(); }};
}

GMatrixRun runGMatrix(const std::string& path, const std::string& csvPath, const T_MetaPhenoPop& dataset,
                      const GMatrixOptions& options, const std::string& warpFolder, bool showPane,
                      const DataNotes& notes) {
    GMatrixRun run;
    run.path = path;
    run.notes = notes;
    run.status.end =
        GMatrixAnalysis(path, csvPath, dataset, options, warpFolder, &run.results) ? RunEnd::Completed : RunEnd::Stopped;
    noteGeneticsReport(run.status, path, notes);
    if (showPane) run.pane = paneText(path);
    run.result = true;
    return run;
}

GMatrixRun blnRunGMatrixCommand(IKERVANO_DATA& data, const std::string& mstrSelectedKey, const std::string& warpFolder,
                                const DataNotes& notes) {
    GMatrixRun run;
    if (mstrSelectedKey == "I" || mstrSelectedKey == "D" || mstrSelectedKey == "M" || mstrSelectedKey.size() < 2) return run;
    try {
        const Variant selection = data.GetAnyPhenoSelection(mstrSelectedKey.substr(1, 1));
        const T_MetaPhenoPop dataset = selection.as<T_MetaPhenoPop>();
        GMatrixOptions options;
        const auto design = ui().inputText(frmInputGMatrixDesign());
        if (!design) return run;
        options.design = *parseAnovaDesign(*design);
        const i16 maximum = scorePositions(dataset);
        const auto columns = ui().inputText(frmInputGMatrixColumns(maximum));
        if (!columns) return run;
        options.columns = *parseColumns(*columns, maximum);
        const auto path = ui().saveAs(kSaveDialogTitle, kSaveDialogExtension);
        if (!path || path->empty()) return run;
        ui().doEvents();
        ui().setMousePointer(pointer::Hourglass);
        run = runGMatrix(*path, "", dataset, options, warpFolder, true, notes);
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    ui().setMousePointer(pointer::Default);
    return run;
}

}  // namespace kervano
