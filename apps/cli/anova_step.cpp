// The nested ANOVA of the halfsib and fullsib steps, one design each.
#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// The largest position one may analyse: the number of values of the first individual.
i16 positionsOf(const T_MetaPhenoPop& dataset) {
    try {
        return scorePositions(dataset);
    } catch (const RuntimeError&) {
        return 0;
    }
}

// The run as a table: the same analysis again, for the figures the report leaves out.
bool writeAnovaTable(Session& s, const std::string& step, const std::string& csv, const T_MetaPhenoPop& dataset,
                     const std::string& design, i16 position) {
    T_PopulationAnova populations;
    T_MetaPopAnova all;
    T_AnovaTable table;
    if (!NestedAnovaTable(dataset, design, position, populations, all, table)) {
        fail(s, step, "the table for --csv could not be computed; no table written");
        return false;
    }
    const exchange::AnovaCsv run{design, exchange::valueName(s.valueKind, static_cast<std::size_t>(position)), dataset,
                                 table, populations, all, pooledHeritability(design, all)};
    return writeFiles(s, step, {{csv, exchange::anovaCsv(run)}});
}

}  // namespace

int anovaDesignStep(Session& s, const StepOptions& options, const char* command) {
    const std::string& step = options.name();
    const std::string path = *options.value("-o");
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;
    const auto csv = options.value("--csv");

    const auto index = options.value("--index");
    if (index && !indexTextAcceptable(*index, positionsOf(*dataset))) {
        s.err << "kervano: " << step << ": --index must be a number from 1 to " << positionsOf(*dataset) << "\n";
        return kExitUsage;
    }
    AnovaRun run;
    if (index && dataset->Tipo != kScoreDatasetType) {
        // The window always analyses the first value of measured phenotypes; the batch can pick
        // another one.
        run = runNestedAnova(path, *dataset, designOfButton(command), cint16(*index), false, false, s.phenotypeNotes);
        if (!run.status.completed()) return fail(s, step, runFailure(run.status, path));
        keepAnova(s, run);
        warnUnnoted(s, step, path, s.phenotypeNotes);
    } else if (!anovaStep(s, step, command, path, index.value_or("1"), run)) {
        return kExitFailed;
    }
    if (!options.has("-q")) printReport(s, path);
    // The position analysed: the index dialog's for shape scores, else the one asked for.
    const i16 position = dataset->Tipo == kScoreDatasetType ? ANOVAIndex : index ? cint16(*index) : i16(1);
    if (csv && !writeAnovaTable(s, step, *csv, *dataset, designOfButton(command), position)) return kExitFailed;
    return kExitOk;
}

std::string checkAnovaStep(const StepOptions& options) {
    // The number of values is known once the data is loaded; no dataset holds more than 32 767.
    if (const auto index = options.value("--index"); index && !positionIn(*index, 1, kMostCount))
        return options.name() + ": --index must be a number from 1 to the number of values of the first specimen, not " +
               quoted(*index);
    return checkCsv(options);
}

}  // namespace kervano::cli
