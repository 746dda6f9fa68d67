/*
 * Writes one of two CSV tables, chosen by --landmarks: the landmark configurations through the
 * shared landmarkExport, or the session's phenotype values. The argument check comes first and
 * refuses a pairing of switches that the runner would otherwise pass over.
 */
#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runLandmarksCsv(Session& s, const StepOptions& options) {
    // The dataset parameter is generic, so one body serves whichever dataset type landmarkExport
    // hands it. The unnamed string is the note that the TPS export fills in; here it stays as it
    // came.
    return landmarkExport(s, options, "one row per individual",
                          [](const auto& dataset, const std::vector<T_MorfoPop>* aligned, std::string&) {
                              return exchange::landmarksCsv(dataset, aligned);
                          });
}

std::string checkExportCsv(const StepOptions& options) {
    // The phenotype branch of runExportCsv does not look at --aligned, so without this test the
    // switch would be accepted and have no effect there.
    if (options.has("--aligned") && !options.has("--landmarks")) return "export-csv: --aligned goes with --landmarks";
    return checkExport(options);
}

int runExportCsv(Session& s, const StepOptions& options) {
    if (options.has("--landmarks")) return runLandmarksCsv(s, options);
    const std::string& step = options.name();
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;
    const std::string path = *options.value("-o");
    // The value kind held in the session goes along with the data because the column names depend
    // on it. A failed write returns before the line that announces the file.
    if (!writeFiles(s, step, {{path, exchange::valuesCsv(*dataset, s.valueKind)}})) return kExitFailed;
    s.out << path << ": the phenotype data, one row per individual\n";
    return kExitOk;
}

}  // namespace

StepDefinition exportCsvStep() {
    return {
        .name = "export-csv",
        .synopsis = "export-csv -o FILE.csv [--landmarks [--aligned]]  the phenotype, score or landmark data as CSV",
        .help = "Usage: kervano ... export-csv -o FILE.csv [--landmarks [--aligned]]\n"
                "Writes the phenotype data as a table for R or Python: one row per individual with its\n"
                "population, family, individual and key, then one column per value, named by what the\n"
                "values are (RW1... after rwa, U1 U2 after uniform, CS after dist, value1... otherwise).\n"
                "  --landmarks  the landmark data instead: one row per individual, its key, population,\n"
                "               family and individual, then x1, y1 (z1 in 3-D), x2, ... (import reads it back)\n"
                "  --aligned    with --landmarks, the configurations as the last rwa or uniform aligned them\n",
        .valueOptions = {"-o"},
        .switches = {"--landmarks", "--aligned"},
        .checkArgs = checkExportCsv,
        .run = runExportCsv,
    };
}

}  // namespace kervano::cli
