#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runExportTps(Session& s, const StepOptions& options) {
    return landmarkExport(s, options, "as TPS", [](const auto& dataset, const std::vector<T_MorfoPop>* aligned) {
        return exchange::tpsText(dataset, aligned);
    });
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
