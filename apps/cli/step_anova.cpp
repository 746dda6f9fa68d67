/*
 * Runs the nested ANOVA for two steps that differ just in the command they pass to runDesign. An
 * --index is checked as a number before the run, then against the values the loaded data hold.
 * Measured phenotypes with an index are analysed directly; everything else goes through anovaStep.
 */
#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// The largest position one may analyse: the number of values of the first individual.
i16 positionsOf(const T_MetaPhenoPop& dataset) {
    try {
        return scorePositions(dataset);
    } catch (const RuntimeError&) {
        // A dataset that names no values gets the limit 0 instead of ending the run with an
        // exception.
        return 0;
    }
}

int runDesign(Session& s, const StepOptions& options, const char* command) {
    const std::string& step = options.name();
    const std::string path = *options.value("-o");
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;

    const auto index = options.value("--index");
    if (index && !indexTextAcceptable(*index, positionsOf(*dataset))) {
        s.err << "kervano: " << step << ": --index must be a number from 1 to " << positionsOf(*dataset) << "\n";
        return kExitUsage;
    }
    AnovaRun run;
    if (index && dataset->Tipo != kScoreDatasetType) {
        // The window always analyses the first value of measured phenotypes; the batch can pick
        // another one.
        run = runNestedAnova(path, *dataset, designOfButton(command), cint16(*index));
        if (!run.written) return fail(s, step, "no report written");
        // Stores the result in the session, where a later picture finds it; a run without a report
        // is not kept.
        keepAnova(s, run);
    } else if (!anovaStep(s, step, command, path, index.value_or("1"), run)) {
        return kExitFailed;
    }
    if (!options.has("-q")) printReport(s, path);
    return kExitOk;
}

}  // namespace

std::string checkAnova(const StepOptions& options) {
    // The upper limit depends on data not yet loaded, so runDesign checks the range.
    if (const auto index = options.value("--index"); index && !isNumeric(*index))
        return options.name() + ": --index must be a number from 1 to the number of values of the first specimen, not '" + *index + "'";
    return {};
}

int runHalfsib(Session& s, const StepOptions& options) { return runDesign(s, options, kCommandHalfSib); }
int runFullsib(Session& s, const StepOptions& options) { return runDesign(s, options, kCommandFullSib); }

}  // namespace kervano::cli
