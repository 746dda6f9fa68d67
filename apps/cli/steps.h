#pragma once
// The steps of the batch front end. Each checks its own arguments before anything runs
// (checkArgs: empty when fine) and then runs on the session (run: an exit status).
#include <string>
#include <vector>

#include "apps/cli/session.h"
#include "apps/cli/step_parser.h"

namespace kervano::cli {

struct StepDefinition {
    std::string name;
    std::string synopsis;  // one line for the overview
    std::string help;      // the step's --help text
    std::vector<std::string> valueOptions;
    std::vector<std::string> switches;
    std::string (*checkArgs)(const Step&);
    int (*run)(Session&, const Step&);
};

const std::vector<StepDefinition>& stepDefinitions();
const StepDefinition* findStep(const std::string& name);

// The step implementations, one file each.
std::string checkOpen(const Step&);
int runOpen(Session&, const Step&);
std::string checkTree(const Step&);
int runTree(Session&, const Step&);
std::string checkReportStep(const Step&);  // "-o FILE" and "-q"
int runDist(Session&, const Step&);
std::string checkAnova(const Step&);
int runHalfsib(Session&, const Step&);
int runFullsib(Session&, const Step&);
std::string checkRwa(const Step&);
int runRwa(Session&, const Step&);
std::string checkUniform(const Step&);
int runUniform(Session&, const Step&);
std::string checkDemo(const Step&);
int runDemo(Session&, const Step&);

}  // namespace kervano::cli
