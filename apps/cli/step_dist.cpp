/*
 * Fills a shape request from the options and hands the distances analysis to the shared
 * morphometry step.
 */
#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {

int runDist(Session& s, const StepOptions& options) {
    ShapeRequest request;
    request.path = *options.value("-o");
    request.quiet = options.has("-q");
    return morphometryStep(s, options.name(), kCommandDistances, request);
}

}  // namespace kervano::cli
