// Outputs that would overwrite an input: refused before anything runs.
#include "platform/platform.h"
#include "steps.h"

namespace kervano::cli {
namespace {

// The files a step writes beside the ones the data library and the pictures write.
std::vector<std::string> outputsOf(const StepDefinition& def, const StepOptions& options) {
    std::vector<std::string> out;
    for (const char* option : {"-o", "--csv"})
        if (const auto file = options.value(option)) {
            out.push_back(*file);
            for (const BesideOutput& beside : def.besideOutputs)
                if (beside.option == option) out.push_back(beside.path(*file));
        }
    return out;
}

}  // namespace

std::string checkOutputs(const std::vector<Step>& steps) {
    std::vector<std::string> inputs;
    for (const Step& step : steps) {
        const StepDefinition& def = *findStep(step.name);
        const StepOptions options = optionsOf(def, step);
        if (def.positionalsAreInputs)
            for (const std::string& file : options.positionals())
                if (file != "-") inputs.push_back(file);
        for (const std::string& option : def.inputOptions)
            if (const auto file = options.value(option); file && *file != "-") inputs.push_back(*file);
        const std::vector<std::string> outputs = outputsOf(def, options);
        // The same file under another name (a link, "./", another path) counts too.
        for (const std::string& output : outputs)
            for (const std::string& input : inputs)
                if (exchange::samePath(output, input))
                    return step.name + ": " + escapedText(output) + " is the input " + escapedText(input) +
                           "; write the output to a new name, the input stays as it is";
        // The matrices are appended after the outputs are written: a report of that name would
        // take the user's matrix file and then have a block appended to it.
        for (const std::string& output : outputs)
            for (const std::string& matrixFile : def.matrixFiles)
                if (exchange::samePath(output, matrixFile))
                    return step.name + ": " + escapedText(output) + " is " + matrixFile + ", which " + step.name +
                           " appends its matrices to; write the output to a new name";
    }
    return {};
}

}  // namespace kervano::cli
