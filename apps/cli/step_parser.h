#pragma once
// Splits the argument list into steps: a step starts at a step name and takes the following
// arguments up to the next step name.
#include <optional>
#include <string>
#include <vector>

namespace kervano::cli {

struct Step {
    std::string name;
    std::vector<std::string> args;
};

// The step names the front end knows: those of the step table.
bool isStepName(const std::string& word);

// The steps, or a usage message when the list does not start with a step name.
struct ParsedSteps {
    std::vector<Step> steps;
    std::string usageError;  // empty when the list is well formed
};
ParsedSteps parseSteps(const std::vector<std::string>& args);

// Options of one step: flags with a value ("-o FILE"), switches ("-q"), and positionals.
class StepOptions {
public:
    // valueOptions take one argument; switches take none. Anything else starting with "-" is a
    // usage error.
    StepOptions(const Step& step, const std::vector<std::string>& valueOptions,
                const std::vector<std::string>& switches);
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }
    std::optional<std::string> value(const std::string& option) const;
    bool has(const std::string& option) const;
    const std::vector<std::string>& positionals() const { return positionals_; }

private:
    std::string name_;
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<std::string> switches_;
    std::vector<std::string> positionals_;
    std::string error_;
};

}  // namespace kervano::cli
