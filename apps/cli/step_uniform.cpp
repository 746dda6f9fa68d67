/*
 * Turns the options of the uniform step into a ShapeRequest and leaves the work to
 * morphometryStep, which runs the command, prints the report and updates the session. Fields not
 * set here keep their defaults: the alpha text "0" and no answer to the affine question, which
 * then takes its own default.
 */
#include "cli.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runUniform(Session& s, const StepOptions& options) {
    ShapeRequest r;
    // Unwrapped without a test because needsReport makes checkStep refuse a step without -o.
    r.path = *options.value("-o");
    r.scale = options.has("--scale");
    r.quiet = options.has("-q");
    // Stays empty without --csv, and then no score tables are written.
    r.csv = options.value("--csv");
    return morphometryStep(s, options.name(), kCommandUniform, r);
}

}  // namespace

StepDefinition uniformStep() {
    return {
        .name = "uniform",
        .synopsis = "uniform -o FILE [--scale] [--csv TABLE] [-q]  uniform component of shape variation",
        .help = "Usage: kervano ... uniform -o FILE [--scale] [--csv TABLE] [-q]\n"
                "The uniform (affine) component of the shape variation of the landmark dataset: two scores\n"
                "per specimen, written to FILE (replaced) with the share of each axis, and made the phenotype\n"
                "data (for halfsib and fullsib with --index 1 or 2).\n"
                "  --scale      scale every configuration to unit centroid size after the alignment\n"
                "  --csv TABLE  also write the scores to TABLE (CSV, columns U1, U2) and the singular values\n"
                "               with their percentages to TABLE's .axes.csv\n"
                "  -q           do not print the report\n",
        .valueOptions = {"-o", "--csv"},
        .switches = {"-q", "--scale"},
        .needsReport = true,
        .checkArgs = checkCsv,
        .run = runUniform,
        .besideOutputs = {{"--csv", exchange::axesPath}},
        .pictures = {{plots::Kind::Scores, "U"}},
        .handsBack = exchange::ValueKind::Uniform,
    };
}

}  // namespace kervano::cli
