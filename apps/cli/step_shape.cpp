/*
 * Turns the options of the rwa and uniform steps into a ShapeRequest and passes it to
 * morphometryStep, which does the work and gives the exit status. The checks return a message or
 * an empty string and must pass first; the run functions also need -o to be present, since they
 * dereference it untested.
 */
#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// ALPHA weights the principal warps by their bending energies to the power -ALPHA/2: beyond
// this, the weights overflow for any real configuration.
constexpr double kMostAlpha = 100.0;

}  // namespace

std::string checkRwa(const StepOptions& options) {
    if (const auto alpha = options.value("--alpha"); alpha && !numberIn(*alpha, -kMostAlpha, kMostAlpha))
        return "rwa: --alpha takes a number from -100 to 100, not " + quoted(*alpha);
    if (const auto affine = options.value("--affine"); affine && *affine != "yes" && *affine != "no")
        return "rwa: --affine takes yes or no, not " + quoted(*affine);
    return checkCsv(options);
}

std::string checkShape(const StepOptions& options) { return checkCsv(options); }

int runRwa(Session& s, const StepOptions& options) {
    ShapeRequest r;
    r.path = *options.value("-o");
    r.alphaText = options.value("--alpha").value_or("0");
    // After checkRwa anything but "yes" is "no". Without --affine the default of the request
    // stays.
    if (const auto a = options.value("--affine")) r.affineAnswer = (*a == "yes") ? answer::Yes : answer::No;
    r.scale = options.has("--scale");
    r.quiet = options.has("-q");
    r.csv = options.value("--csv");
    return morphometryStep(s, options.name(), kCommandRwa, r);
}

// Sets neither alphaText nor affineAnswer, so both keep the defaults of ShapeRequest.
int runUniform(Session& s, const StepOptions& options) {
    ShapeRequest r;
    r.path = *options.value("-o");
    r.scale = options.has("--scale");
    r.quiet = options.has("-q");
    r.csv = options.value("--csv");
    return morphometryStep(s, options.name(), kCommandUniform, r);
}

}  // namespace kervano::cli
