#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runExportCsv(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;
    const std::string path = *options.value("-o");
    if (!writeFiles(s, step, {{path, exchange::valuesCsv(*dataset, s.valueKind)}})) return kExitFailed;
    s.out << path << ": the phenotype data, one row per individual\n";
    return kExitOk;
}

}  // namespace

StepDefinition exportCsvStep() {
    return {
        .name = "export-csv",
        .synopsis = "export-csv -o FILE.csv     the phenotype or score data as a CSV table",
        .help = "Usage: kervano ... export-csv -o FILE.csv\n"
                "Writes the phenotype data as a table for R or Python: one row per individual with its\n"
                "population, family, individual and key, then one column per value, named by what the\n"
                "values are (RW1... after rwa, U1 U2 after uniform, CS after dist, value1... otherwise).\n",
        .valueOptions = {"-o"},
        .checkArgs = checkExport,
        .run = runExportCsv,
    };
}

}  // namespace kervano::cli
