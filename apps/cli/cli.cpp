/*
 * Parses the program's arguments into steps, checks the steps, and runs them in order on one
 * Session. The checks finish before a step starts, so a mistake in the last step stops the first
 * one too. usageError and run both go through stepsProblem, which keeps their verdicts alike. A
 * request for help is answered ahead of those checks. The first status other than success ends the
 * run and becomes its exit status.
 */
#include "cli.h"

#include <algorithm>
#include <ostream>

#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// The last line of every help text: where the user's guide and the manual page are.
std::string guideLine() {
    const std::string guide = userGuideFile();
    return "User's guide: " + (guide.empty() ? std::string("docs/guide.md in the Kervano sources") : guide) +
           "; manual page: man kervano\n";
}

void printOverview(std::ostream& out) {
    out << "Usage: kervano STEP [ARGS] [STEP [ARGS]...]\n"
           "Runs the steps in order on one data set, writing the same reports as the desktop.\n\n"
           "Steps:\n";
    // A synopsis is the usage, two blanks, then what the step does, shown below it.
    for (const auto& s : stepDefinitions()) {
        // For "demo [DIR]  the whole job" gap is 10, the first of the two blanks, and the
        // description starts at 12. A synopsis without two adjacent blanks gives npos, and the
        // second substr then throws std::out_of_range, so a new step's synopsis must have them.
        const std::size_t gap = s.synopsis.find("  ");
        out << "  " << s.synopsis.substr(0, gap) << "\n      " << s.synopsis.substr(s.synopsis.find_first_not_of(' ', gap))
            << "\n";
    }
    out << "\n'kervano STEP --help' describes a step; 'kervano --version' prints the version. Messages go to standard error.\n"
           "Exit status: 0 when every step succeeded, 1 when a step failed, 2 on a usage error.\n"
        << guideLine();
}

bool wantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// The step whose --help is asked for, if any.
const Step* helpAsked(const ParsedSteps& parsed) {
    for (const auto& step : parsed.steps)
        if (wantsHelp(step.args)) return &step;
    return nullptr;
}

// The usage error of well-formed steps: each step's own check, its outputs against the inputs,
// then each step against the steps before it.
std::string stepsProblem(const std::vector<Step>& steps) {
    // findStep's result is dereferenced unchecked here and in run, so steps may come here only
    // after parseSteps has returned them without a usage error.
    for (const auto& step : steps) {
        const std::string problem = checkStep(*findStep(step.name), step);
        if (!problem.empty()) return problem + " (try 'kervano " + step.name + " --help')";
    }
    if (std::string problem = checkOutputs(steps); !problem.empty()) return problem;
    std::vector<const StepDefinition*> before;
    for (const auto& step : steps) {
        const StepDefinition& def = *findStep(step.name);
        if (def.checkOrder)
            if (const std::string problem = def.checkOrder(optionsOf(def, step), before); !problem.empty())
                return problem + " (try 'kervano " + step.name + " --help')";
        // Added after its own check, so a step sees just the steps ahead of it: in "rwa animal",
        // animal is checked against rwa alone.
        before.push_back(&def);
    }
    return {};
}

}  // namespace

std::string usageError(const std::vector<std::string>& args) {
    const ParsedSteps parsed = parseSteps(args);
    if (!parsed.usageError.empty()) return parsed.usageError + " (try 'kervano --help')";
    // Mirrors run, where a help request wins over errors in the steps' options and ends
    // successfully.
    if (helpAsked(parsed)) return {};
    return stepsProblem(parsed.steps);
}

int reportEscaped(std::exception_ptr escaped, std::ostream& err) {
    // Kept when the exception is of neither type named below.
    std::string what = "an unknown failure";
    try {
        std::rethrow_exception(escaped);
    } catch (const RuntimeError& e) {
        what = e.description;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    err << "kervano: stopped by a failure nothing else reported: " << escapedText(what) << "\n";
    return kExitFailed;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, ConsoleUi& consoleUi) {
    if (args.empty()) {
        printOverview(err);
        return kExitUsage;
    }
    if (args.front() == "--help" || args.front() == "-h") {
        printOverview(out);
        return kExitOk;
    }
    if (args.front() == "--version") {
        out << "kervano " << kervanoVersion() << "\n";
        return kExitOk;
    }
    const ParsedSteps parsed = parseSteps(args);
    if (!parsed.usageError.empty()) {
        err << "kervano: " << parsed.usageError << " (try 'kervano --help')\n";
        return kExitUsage;
    }
    if (const Step* step = helpAsked(parsed)) {
        out << findStep(step->name)->help << guideLine();
        return kExitOk;
    }
    if (const std::string problem = stepsProblem(parsed.steps); !problem.empty()) {
        err << "kervano: " << problem << "\n";
        return kExitUsage;
    }

    // Declared before the session, so it is destroyed after it and outlives everything the session
    // owns.
    ScopedServices services(&consoleUi, nullptr);
    // The initialisers go by position: a member added or moved in Session must be matched here.
    Session session{KERVANO_DATA{}, out, err, consoleUi, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    for (std::size_t i = 0; i < parsed.steps.size(); ++i) {
        const Step& step = parsed.steps[i];
        const StepDefinition& def = *findStep(step.name);
        const int status = def.run(session, optionsOf(def, step));
        out.flush();  // each step's output before the next step's messages
        if (status != kExitOk) {
            const bool more = i + 1 < parsed.steps.size();
            // Said just when steps are left to run; a usage status from a step is passed on
            // without this line.
            if (status == kExitFailed && more) err << "kervano: step '" << step.name << "' failed; later steps were not run\n";
            return status;
        }
    }
    return kExitOk;
}

}  // namespace kervano::cli
