/*
 * Runs the nested ANOVA for a half-sib design. The step supplies just its name, texts and option
 * lists; checkAnovaStep judges the arguments and anovaDesignStep does the work, with
 * kCommandHalfSib telling it which design to assume.
 */
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

// The command constant is the only thing this adds to the call, so a change to how the analysis is
// run belongs in anovaDesignStep, where it reaches the full-sib step too.
int runHalfsib(Session& s, const StepOptions& options) { return anovaDesignStep(s, options, kCommandHalfSib); }

}  // namespace

// The value options and the switch match those of fullsib, as both definitions name the same check
// and lead to the same shared runner. An option added here alone would be accepted by one design
// and unknown to the other.
StepDefinition halfsibStep() {
    return {
        .name = "halfsib",
        .synopsis = "halfsib -o FILE [--index N] [--csv TABLE] [-q]  nested ANOVA for a half-sib design",
        .help = "Usage: kervano ... halfsib -o FILE [--index N] [--csv TABLE] [-q]\n"
                "Nested analysis of variance (families within populations) of the phenotype data for a\n"
                "half-sib design: per population the within-family variance, the among-family component,\n"
                "the F ratio and the heritability (4 x the intraclass correlation); for all populations the\n"
                "pooled components, F ratios and QST. The value analysed is the first of each specimen, or\n"
                "the N-th with --index N (for shape scores: the N-th relative warp or uniform axis; N from 1\n"
                "to the number of values of the first specimen, fractions rounded half to even).\n"
                "For shape scores the report block is appended to FILE, otherwise FILE is replaced.\n"
                "The report is also printed unless -q is given.\n"
                "With --csv TABLE the run is also written to TABLE (CSV, replaced): one row per population\n"
                "and one pooled row \"all\" with individuals, families, degrees of freedom, mean squares,\n"
                "components, F ratios, heritability and QST, and flags for a negative component and an\n"
                "estimate outside 0-1 (NA where a figure does not apply).\n",
        .valueOptions = {"-o", "--index", "--csv"},
        .switches = {"-q"},
        .needsReport = true,
        .checkArgs = checkAnovaStep,
        .run = runHalfsib,
        .pictures = {{plots::Kind::Heritability}},
    };
}

}  // namespace kervano::cli
