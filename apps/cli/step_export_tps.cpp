#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runExportTps(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = landmarkDataset(s, step);
    if (!dataset) return kExitFailed;
    const bool aligned = options.has("--aligned");
    if (aligned && s.aligned.empty())
        return fail(s, step, "no aligned configurations: run rwa or uniform on the landmark data first");
    const std::string path = *options.value("-o");
    const int landmarks = static_cast<int>(dataset->Population[0].Family.empty() ||
                                                   dataset->Population[0].Family[0].Individual.empty()
                                               ? 0
                                               : dataset->Population[0].Family[0].Individual[0].Points.size());
    const auto curves = exchange::tpsCurves(s.landmarkNotes, landmarks);
    if (!exchangeAction(s, step, [&] {
            exchange::writeOutputs(
                {{path, exchange::tpsText(*dataset, aligned ? &s.aligned : nullptr, curves.value_or(std::vector<int>{}))}},
                s.inputs);
        }))
        return kExitFailed;
    s.out << path << ": the landmark data" << (aligned ? " as the last fit aligned it" : "") << ", as TPS";
    if (curves)
        s.out << ", its " << curves->size() << (curves->size() == 1 ? " curve" : " curves") << " as CURVES= blocks";
    else if (!s.landmarkNotes.curves.empty())
        s.out << "; its curves are not open curves after the fixed landmarks, which TPS blocks hold, so they "
                 "are written as landmarks";
    s.out << "\n";
    return kExitOk;
}

}  // namespace

StepDefinition exportTpsStep() {
    return {
        .name = "export-tps",
        .synopsis = "export-tps -o FILE.tps [--aligned]  the landmark data as TPS",
        .help = "Usage: kervano ... export-tps -o FILE.tps [--aligned]\n"
                "Writes the landmark dataset as TPS (LF line ends, full precision), one specimen per\n"
                "individual with ID=P.F.I, which import reads back to the same points file. Data with curves\n"
                "(after slide or resample) have their curves written as CURVES= blocks when they are open\n"
                "curves after the fixed landmarks, which import reads back to the same curves table.\n"
                "  --aligned  the configurations as the last rwa, uniform or slide aligned them (Procrustes fit)\n",
        .valueOptions = {"-o"},
        .switches = {"--aligned"},
        .checkArgs = checkExport,
        .run = runExportTps,
    };
}

}  // namespace kervano::cli
