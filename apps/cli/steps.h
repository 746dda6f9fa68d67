#pragma once
// The steps of the batch front end. Every step's arguments are checked before anything runs
// (the options of its definition, then its own checkArgs: empty when fine); then each runs on
// the session (run: an exit status).
#include <string>
#include <vector>

#include "session.h"
#include "step_parser.h"

namespace kervano::cli {

struct StepDefinition {
    std::string name;
    std::string synopsis;  // one line for the overview
    std::string help;      // the step's --help text
    std::vector<std::string> valueOptions;
    std::vector<std::string> switches;
    bool needsReport;    // "-o FILE" is required
    int maxPositionals;  // -1: any number
    std::string (*checkArgs)(const StepOptions&);  // the step's own further checks, or nullptr
    int (*run)(Session&, const StepOptions&);
};

const std::vector<StepDefinition>& stepDefinitions();
const StepDefinition* findStep(const std::string& name);

// The step's options as its definition reads them.
StepOptions optionsOf(const StepDefinition& def, const Step& step);
// The usage error of a step's arguments, or empty.
std::string checkStep(const StepDefinition& def, const Step& step);

// The step implementations, one file each.
std::string checkOpen(const StepOptions&);
int runOpen(Session&, const StepOptions&);
int runTree(Session&, const StepOptions&);
int runDist(Session&, const StepOptions&);
std::string checkAnova(const StepOptions&);
int runHalfsib(Session&, const StepOptions&);
int runFullsib(Session&, const StepOptions&);
std::string checkGMatrix(const StepOptions&);
int runGMatrix(Session&, const StepOptions&);
std::string checkRwa(const StepOptions&);
int runRwa(Session&, const StepOptions&);
int runUniform(Session&, const StepOptions&);
int runDemo(Session&, const StepOptions&);
std::string checkImport(const StepOptions&);
int runImport(Session&, const StepOptions&);
std::string checkExport(const StepOptions&);
int runExportTps(Session&, const StepOptions&);
int runExportCsv(Session&, const StepOptions&);
std::string checkShape(const StepOptions&);
std::string checkPlot(const StepOptions&);
int runPlot(Session&, const StepOptions&);
// The usage error of an output (-o, --csv and the files written beside them) that names a file an
// earlier step opens or imports (or the step's own input), or empty.
std::string checkOutputs(const std::vector<Step>& steps);
// The usage error of a plot step whose analysis no earlier step runs, or empty.
std::string checkPlotOrder(const std::vector<Step>& steps);

}  // namespace kervano::cli
