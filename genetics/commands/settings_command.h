#pragma once
// The frame of a command of one settings dialog and the save dialog, run on the whole dataset of
// the selected node.
#include <new>
#include <string>

#include "genetics_commands.h"

namespace kervano {

// settings(dataset, problem) asks the settings dialog and gives what its answers ask for, or
// nothing: the dialog was closed (problem empty) or problem says why the settings cannot be
// taken, which stops the run with that reason. analyse(path, dataset, asked) then runs with the
// hourglass, once the save dialog has named the report. Failures of the tree and of memory are
// trapped, leaving the run as far as it got.
template <class Run, class Settings, class Analyse>
Run runSettingsCommand(IKERVANO_DATA& data, const std::string& mstrSelectedKey, const std::string& saveTitle,
                       Settings settings, Analyse analyse) {
    Run run;
    if (mstrSelectedKey == "I" || mstrSelectedKey == "D" || mstrSelectedKey == "M" || mstrSelectedKey.size() < 2) return run;
    try {
        const Variant selection = data.GetAnyPhenoSelection(mstrSelectedKey.substr(1, 1));
        const T_MetaPhenoPop dataset = selection.as<T_MetaPhenoPop>();
        std::string problem;
        const auto asked = settings(dataset, problem);
        if (!asked) {
            if (!problem.empty()) {
                run.result = true;
                run.status.end = RunEnd::Stopped;
                run.status.reason = problem;
            }
            return run;
        }
        const auto path = ui().saveAs(saveTitle, kSaveDialogExtension);
        if (!path || path->empty()) return run;
        ui().doEvents();
        ui().setMousePointer(pointer::Hourglass);
        run = analyse(*path, dataset, *asked);
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    ui().setMousePointer(pointer::Default);
    return run;
}

}  // namespace kervano
