#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runExportTps(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = landmarkData(s, step);
    if (!dataset) return kExitFailed;
    const bool aligned = options.has("--aligned");
    if (aligned && s.aligned.empty())
        return fail(s, step, "no aligned configurations: run rwa or uniform on the landmark data first");
    const std::string path = *options.value("-o");
    if (!exchangeAction(s, step, [&] {
            const auto* fit = aligned ? &s.aligned : nullptr;
            exchange::writeOutputs(
                {{path, dataset->space ? exchange::tpsText(*dataset->space, fit) : exchange::tpsText(*dataset->plane, fit)}},
                s.inputs);
        }))
        return kExitFailed;
    s.out << path << ": the landmark data" << (aligned ? " as the last fit aligned it" : "") << ", as TPS\n";
    return kExitOk;
}

}  // namespace

StepDefinition exportTpsStep() {
    return {
        .name = "export-tps",
        .synopsis = "export-tps -o FILE.tps [--aligned]  the landmark data as TPS",
        .help = "Usage: kervano ... export-tps -o FILE.tps [--aligned]\n"
                "Writes the landmark dataset as TPS (LF line ends, full precision), one specimen per\n"
                "individual with ID=P.F.I, which import reads back to the same points file. 3-D landmarks\n"
                "are written as LM3= specimens of x y z lines.\n"
                "  --aligned  the configurations as the last rwa or uniform aligned them (Procrustes fit)\n",
        .valueOptions = {"-o"},
        .switches = {"--aligned"},
        .checkArgs = checkExport,
        .run = runExportTps,
    };
}

}  // namespace kervano::cli
