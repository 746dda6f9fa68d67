/*
 * Cuts the argument words into steps at each step name, then sorts the words of one step into
 * option values, switches and positionals. Neither half throws on bad input itself: the first
 * complaint is kept as text, so a caller looks at usageError or error() before it uses the rest.
 */
#include "step_parser.h"

#include <algorithm>

#include "option_values.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

ParsedSteps parseSteps(const std::vector<std::string>& args) {
    ParsedSteps parsed;
    for (const auto& word : args) {
        // Tested before anything else, so a word equal to a step name starts a new step even right
        // after an option that wants a value.
        if (isStepName(word)) {
            parsed.steps.push_back({word, {}});
        } else if (parsed.steps.empty()) {
            parsed.usageError = "unknown step " + quoted(word);
            return parsed;
        } else {
            parsed.steps.back().args.push_back(word);
        }
    }
    return parsed;
}

StepOptions::StepOptions(const Step& step, const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& switches)
    : name_(step.name) {
    for (std::size_t i = 0; i < step.args.size(); ++i) {
        const std::string& a = step.args[i];
        if (contains(valueOptions, a)) {
            if (i + 1 >= step.args.size()) {
                error_ = step.name + ": option " + escapedText(a) + " needs a value";
                return;
            }
            // The next word is taken whatever it looks like: "--at -2" stores "-2", and "-o -q"
            // stores "-q".
            values_.emplace_back(a, step.args[++i]);
        } else if (contains(switches, a)) {
            switches_.push_back(a);
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.') {
            error_ = step.name + ": unknown option " + escapedText(a);
            return;
        } else {
            // Besides plain words, "-" alone and negative numbers such as "-2" or "-.5" end here.
            positionals_.push_back(a);
        }
    }
}

std::optional<std::string> StepOptions::value(const std::string& option) const {
    std::optional<std::string> found;
    for (const auto& [name, v] : values_)
        if (name == option) found = v;  // the last one given wins
    return found;
}

bool StepOptions::has(const std::string& option) const { return contains(switches_, option); }

}  // namespace kervano::cli
