/*
 * Writes the landmark dataset as TPS through the shared landmarkExport, which calls back for the
 * text and for a note to go with its message. The callback decides whether the session's curves
 * can be written as CURVES= blocks, and uses that one decision for both the note and the text.
 */
#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runExportTps(Session& s, const StepOptions& options) {
    return landmarkExport(s, options, "as TPS",
                          [&s](const auto& dataset, const std::vector<T_MorfoPop>* aligned, std::string& note) {
                              const auto curves = exchange::tpsCurves(s.landmarkNotes, firstLandmarkCount(dataset));
                              // One curve gives ", its 1 curve as CURVES= blocks" and three give
                              // ", its 3 curves as CURVES= blocks". When tpsCurves returns
                              // nothing, the note explains it only if the session has curves; data
                              // without curves leave it untouched.
                              if (curves)
                                  note = ", its " + std::to_string(curves->size()) +
                                         (curves->size() == 1 ? " curve" : " curves") + " as CURVES= blocks";
                              else if (!s.landmarkNotes.curves.empty())
                                  note = "; its curves are not open curves after the fixed landmarks, which TPS blocks "
                                         "hold, so they are written as landmarks";
                              // An empty list stands for curves that cannot be blocks, which
                              // agrees with the note that they are written as landmarks.
                              return exchange::tpsText(dataset, aligned, curves.value_or(std::vector<int>{}));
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
                "are written as LM3= specimens of x y z lines. Data with curves (after slide or resample)\n"
                "have their curves written as CURVES= blocks when they are open curves after the fixed\n"
                "landmarks, which import reads back to the same curves table.\n"
                "  --aligned  the configurations as the last rwa, uniform or slide aligned them (Procrustes fit)\n",
        .valueOptions = {"-o"},
        .switches = {"--aligned"},
        .checkArgs = checkExport,
        .run = runExportTps,
    };
}

}  // namespace kervano::cli
