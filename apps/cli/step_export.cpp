/*
 * Writes the session's landmarks as TPS or its phenotypes as CSV, then names the file on the
 * output stream. The check run beforehand insists on -o, which is why both steps dereference that
 * option without a test.
 */
#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {

std::string checkExport(const StepOptions& options) {
    if (!options.value("-o")) return options.name() + ": name the file to write with -o FILE";
    return {};
}

int runExportTps(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = landmarkDataset(s, step);
    if (!dataset) return kExitFailed;
    const bool aligned = options.has("--aligned");
    // An alignment exists only after a fit on the landmark data now loaded, so this can be tested
    // only while the steps run.
    if (aligned && s.aligned.empty())
        return fail(s, step, "no aligned configurations: run rwa or uniform on the landmark data first");
    const std::string path = *options.value("-o");
    if (!exchangeAction(s, step, [&] {
            // A null pointer asks for the dataset without an alignment; s.inputs goes along to
            // protect the files read.
            exchange::writeOutputs({{path, exchange::tpsText(*dataset, aligned ? &s.aligned : nullptr)}}, s.inputs);
        }))
        return kExitFailed;
    s.out << path << ": the landmark data" << (aligned ? " as the last fit aligned it" : "") << ", as TPS\n";
    return kExitOk;
}

int runExportCsv(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;
    const std::string path = *options.value("-o");
    if (!writeFiles(s, step, {{path, exchange::valuesCsv(*dataset, s.valueKind)}})) return kExitFailed;
    s.out << path << ": the phenotype data, one row per individual\n";
    return kExitOk;
}

}  // namespace kervano::cli
