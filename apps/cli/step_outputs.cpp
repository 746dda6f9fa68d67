// Outputs that would overwrite an input: refused before anything runs.
#include "exchange/exchange.h"
#include "morphometry/commands/morphometry_commands.h"
#include "platform/platform.h"
#include "steps.h"

namespace kervano::cli {
namespace {

// The files a step reads.
std::vector<std::string> inputsOf(const Step& step, const StepOptions& options) {
    if (step.name == "open" || step.name == "import") return options.positionals();
    return {};
}

// The files a step writes beside the ones the data library and the pictures write.
std::vector<std::string> outputsOf(const Step& step, const StepOptions& options) {
    std::vector<std::string> out;
    if (const auto o = options.value("-o")) {
        out.push_back(*o);
        if (step.name == "import") out.push_back(exchange::groupsPath(*o));
    }
    if (const auto csv = options.value("--csv")) {
        out.push_back(*csv);
        if (step.name == "rwa" || step.name == "uniform") out.push_back(exchange::axesPath(*csv));
    }
    return out;
}

}  // namespace

std::string checkOutputs(const std::vector<Step>& steps) {
    std::vector<std::string> inputs;
    for (const Step& step : steps) {
        const StepOptions options = optionsOf(*findStep(step.name), step);
        for (const std::string& file : inputsOf(step, options))
            if (file != "-") inputs.push_back(file);
        const std::vector<std::string> outputs = outputsOf(step, options);
        // The same file under another name (a link, "./", another path) counts too.
        for (const std::string& output : outputs)
            for (const std::string& input : inputs)
                if (exchange::samePath(output, input))
                    return step.name + ": " + escapedText(output) + " is the input " + escapedText(input) +
                           "; write the output to a new name, the input stays as it is";
        // rwa appends its matrices to these after writing its outputs: a report of that name would
        // take the user's matrix file and then have a block appended to it.
        if (step.name == "rwa")
            for (const std::string& output : outputs)
                for (const char* matrixFile : {kLoadingsFile, kReferenceFile})
                    if (exchange::samePath(output, matrixFile))
                        return step.name + ": " + escapedText(output) + " is " + matrixFile +
                               ", which rwa appends its matrices to; write the output to a new name";
    }
    return {};
}

}  // namespace kervano::cli
