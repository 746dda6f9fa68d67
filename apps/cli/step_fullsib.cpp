/*
 * Runs the nested ANOVA for a full-sib design by passing the session and options to
 * anovaDesignStep, where kCommandFullSib is what sets it apart from the half-sib step.
 */
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

int runFullsib(Session& s, const StepOptions& options) { return anovaDesignStep(s, options, kCommandFullSib); }

}  // namespace

// The check and the runner are shared with halfsib, so the option lists of the two definitions
// have to change together.
StepDefinition fullsibStep() {
    return {
        .name = "fullsib",
        .synopsis = "fullsib -o FILE [--index N] [--csv TABLE] [-q]  nested ANOVA for a full-sib design",
        .help = "Usage: kervano ... fullsib -o FILE [--index N] [--csv TABLE] [-q]\n"
                "As halfsib, for a full-sib design: heritabilities are 2 x the intraclass correlation and\n"
                "the additive variance is 2 x the among-family component.\n",
        .valueOptions = {"-o", "--index", "--csv"},
        .switches = {"-q"},
        .needsReport = true,
        .checkArgs = checkAnovaStep,
        .run = runFullsib,
        .pictures = {{plots::Kind::Heritability}},
    };
}

}  // namespace kervano::cli
