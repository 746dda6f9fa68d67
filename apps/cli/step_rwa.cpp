/*
 * Translates the rwa options into a ShapeRequest and leaves the analysis, the files and the exit
 * code to morphometryStep, which is told by kCommandRwa which analysis to do. The check must pass
 * first, because the run copies the alpha text on unparsed and reads any affine answer other than
 * yes as no.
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

// Options that are not given pass. The first problem is returned, with the CSV option judged last
// by checkCsv, whose answer becomes the answer of the whole check.
std::string checkRwa(const StepOptions& options) {
    // The range is symmetric because ALPHA may have either sign: 100 raises the bending energies
    // to the power -50, and -100 to the power 50. The parsed number is used only for this test.
    if (const auto alpha = options.value("--alpha"); alpha && !numberIn(*alpha, -kMostAlpha, kMostAlpha))
        return "rwa: --alpha takes a number from -100 to 100, not " + quoted(*alpha);
    // The comparison is exact, so "Yes" or "y" is refused. This is what allows the run to test for
    // "yes" alone.
    if (const auto affine = options.value("--affine"); affine && *affine != "yes" && *affine != "no")
        return "rwa: --affine takes yes or no, not " + quoted(*affine);
    return checkCsv(options);
}

int runRwa(Session& s, const StepOptions& options) {
    ShapeRequest r;
    r.path = *options.value("-o");
    // Passed on as the text that was typed, not as a number; "0" stands in when the option is
    // absent.
    r.alphaText = options.value("--alpha").value_or("0");
    // Without --affine the answer keeps the value ShapeRequest starts with, so leaving the option
    // out is not turned into a "no" at this point.
    if (const auto a = options.value("--affine")) r.affineAnswer = (*a == "yes") ? answer::Yes : answer::No;
    r.scale = options.has("--scale");
    r.quiet = options.has("-q");
    // Copied as an optional, so an absent --csv stays distinct from one that was given.
    r.csv = options.value("--csv");
    return morphometryStep(s, options.name(), kCommandRwa, r);
}

}  // namespace

// Besides the report, this declares the axes table that goes with --csv and the loadings and
// reference files, which have fixed names and are not chosen by an option. A change to what the
// analysis writes has to be matched in besideOutputs or matrixFiles.
StepDefinition rwaStep() {
    return {
        .name = "rwa",
        .synopsis = "rwa -o FILE [--alpha A] [--affine yes|no] [--scale] [--csv TABLE] [-q]  relative warps",
        .help = "Usage: kervano ... rwa -o FILE [--alpha A] [--affine yes|no] [--scale] [--csv TABLE] [-q]\n"
                "Relative warp analysis of the landmark dataset: generalised Procrustes fit, principal warps\n"
                "of the consensus weighted by their bending energies to the power -A/2 (A = ALPHA, default\n"
                "0), and the singular value decomposition of the residuals. Writes the scores report to FILE\n"
                "(replaced), makes the scores the phenotype data (for halfsib and fullsib with --index), and\n"
                "appends the loadings to R.dat and the reference configuration to RefConf.dat in the\n"
                "current folder.\n"
                "  --alpha A        the ALPHA parameter (a number from -100 to 100 in the regional format)\n"
                "  --affine yes|no  with ALPHA 0, include the affine component (default: no)\n"
                "  --scale          scale every configuration to unit centroid size after the alignment\n"
                "  --csv TABLE      also write the scores to TABLE (CSV, one row per individual, columns RW1...)\n"
                "                   and the singular values with their percentages to TABLE's .axes.csv\n"
                "  -q               do not print the report\n",
        .valueOptions = {"-o", "--alpha", "--affine", "--csv"},
        .switches = {"-q", "--scale"},
        .needsReport = true,
        .checkArgs = checkRwa,
        .run = runRwa,
        .besideOutputs = {{"--csv", exchange::axesPath}},
        .matrixFiles = {kLoadingsFile, kReferenceFile},
        .pictures = {{plots::Kind::Scores, "RW"}, {plots::Kind::Grid}, {plots::Kind::Superimposition}},
        .handsBack = exchange::ValueKind::RelativeWarps,
    };
}

}  // namespace kervano::cli
