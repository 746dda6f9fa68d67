/*
 * Fills a shape request with the report path and the quiet flag, then leaves the computing,
 * writing and exit code to morphometryStep, told by kCommandDistances which analysis to do. The
 * definition binds that runner to the step's name and options.
 */
#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runDist(Session& s, const StepOptions& options) {
    ShapeRequest request;
    // The value is dereferenced without a test, so -o has to be present by the time run is called.
    request.path = *options.value("-o");
    request.quiet = options.has("-q");
    return morphometryStep(s, options.name(), kCommandDistances, request);
}

}  // namespace

StepDefinition distStep() {
    return {
        .name = "dist",
        .synopsis = "dist -o FILE [-q]       distances and centroid size of every specimen",
        .help = "Usage: kervano ... dist -o FILE [-q]\n"
                "Computes the inter-landmark distances, the centroid and the centroid size of every specimen\n"
                "of the landmark dataset and writes the distances report to FILE (replaced). The centroid\n"
                "sizes are added to the phenotype data, one value per specimen, for halfsib and fullsib.\n"
                "The report is also printed unless -q is given.\n",
        .valueOptions = {"-o"},
        .switches = {"-q"},
        .needsReport = true,
        .run = runDist,
        .pictures = {{plots::Kind::Size}},
        .handsBack = exchange::ValueKind::CentroidSize,
    };
}

}  // namespace kervano::cli
