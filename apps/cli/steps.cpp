#include "steps.h"

#include "option_values.h"

namespace kervano::cli {

// Each step's row, defined in its own file; step_list.inc (made by the build from the ordered list
// in CMakeLists.txt) names them in order.
#define KERVANO_STEP(function) StepDefinition function();
#include "step_list.inc"
#undef KERVANO_STEP

const std::vector<StepDefinition>& stepDefinitions() {
    static const std::vector<StepDefinition> steps{
#define KERVANO_STEP(function) function(),
#include "step_list.inc"
#undef KERVANO_STEP
    };
    return steps;
}

// Compares the whole name, case included, so neither "half" nor "Halfsib" finds halfsib. The scan
// is linear, which is ample for a table this short. The pointer leads into the static table: the
// caller does not own it and must not delete it, but may keep it until the program ends.
const StepDefinition* findStep(const std::string& name) {
    // The loop variable has to stay a reference. With a copy, the address returned would be that
    // of a local that dies with the loop. Names in the table differ, so the order of the rows does
    // not affect the result; with a duplicate, the first row would hide the second.
    for (const auto& s : stepDefinitions())
        if (s.name == name) return &s;
    // An unknown name is not reported here. Callers must test for null before going on, since
    // optionsOf and checkStep take the definition by reference.
    return nullptr;
}

bool isStepName(const std::string& word) { return findStep(word) != nullptr; }

// Turns the raw step into parsed options by the two lists of the definition: which options carry a
// value and which stand alone. The same word can therefore be an option of one step and unknown to
// another, as "--scale" is a switch of rwa and uniform but not of dist. The definition must be the
// one found for this step's name; nothing here compares the two.
StepOptions optionsOf(const StepDefinition& def, const Step& step) {
    // Parsing problems are not thrown or returned from here but kept in the result, where
    // checkStep reads them through error(). A caller that skips checkStep has to look there
    // itself.
    return StepOptions(step, def.valueOptions, def.switches);
}

std::string checkStep(const StepDefinition& def, const Step& step) {
    const StepOptions options = optionsOf(def, step);
    if (!options.error().empty()) return options.error();
    if (def.needsReport && !options.value("-o")) return step.name + ": name the report file with -o FILE";
    // An empty name is no file: the save would be taken for a cancelled dialog and say nothing.
    for (const char* option : {"-o", "--csv"})
        if (const auto file = options.value(option); file && file->empty())
            return step.name + ": " + option + " '' names no file; give " + option + " the name of the file to write";
    if (const auto folder = options.value("--data"); folder && folder->empty())
        return step.name + ": --data '' names no folder; give it the folder of the data, or leave it out";
    const auto& extra = options.positionals();
    if (def.maxPositionals >= 0 && static_cast<int>(extra.size()) > def.maxPositionals)
        return step.name + ": unexpected argument " + quoted(extra[static_cast<std::size_t>(def.maxPositionals)]);
    return def.checkArgs ? def.checkArgs(options) : std::string();
}

}  // namespace kervano::cli
