/*
 * Runs the simulator as a step. The check and the run each rebuild the same argument list from the
 * step's options, so what was checked is what runs; of the session only the output and error
 * streams are used.
 */
#include <ostream>

#include "cli.h"
#include "data/simulator.h"
#include "steps.h"

namespace kervano::cli {
namespace {

// The simulator's arguments from the step's options.
std::vector<std::string> argumentsOf(const StepOptions& options) {
    std::vector<std::string> args;
    for (const std::string& name : sim::simulateOptions())
        if (const auto value = options.value(name)) {
            args.push_back(name);
            args.push_back(*value);
        }
    return args;
}

std::string checkSimulate(const StepOptions& options) { return sim::checkSimulateArgs(argumentsOf(options)); }

int runSimulateStep(Session& s, const StepOptions& options) {
    const int status = sim::runSimulate(argumentsOf(options), s.out, s.err);
    // Status 2 becomes kExitUsage; another nonzero status, such as 1, becomes kExitFailed.
    return status == 0 ? kExitOk : status == 2 ? kExitUsage : kExitFailed;
}

// The simulator's help, invoked as a step.
std::string help() {
    std::string text = sim::simulateUsage();
    const std::string first = "Usage: simulate";
    // Position 0 as the search limit makes this a prefix test: a text with another beginning is
    // returned unchanged.
    if (text.rfind(first, 0) == 0) text.replace(0, first.size(), "Usage: kervano simulate");
    return text;
}

}  // namespace

StepDefinition simulateStep() {
    return {
        .name = "simulate",
        .synopsis = "simulate [--prefix PATH] [options]  a breeding design with known components or a known G",
        .help = help(),
        .valueOptions = sim::simulateOptions(),
        .checkArgs = checkSimulate,
        .run = runSimulateStep,
        .inputOptions = {"--g-matrix"},
    };
}

}  // namespace kervano::cli
