#pragma once
// The steps of the batch front end. A step is one row of the step table, defined in its own file
// (step_NAME.cpp) with everything the front end knows of it: its help, its options, the files it
// reads and writes, the pictures it leaves the results for. The parser, the usage checks and the
// help read the table; no other place names a step.
//
// Every step's arguments are checked before anything runs (the options of its definition, then
// its own checkArgs: empty when fine; the files it writes against those read before it; its
// checkOrder against the steps before it); then each runs on the session (run: an exit status).
#include <optional>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "plots/plots.h"
#include "session.h"
#include "step_parser.h"

namespace kervano::cli {

struct StepDefinition;

// A file a step writes beside the one an output option names: its path from that one.
struct BesideOutput {
    std::string option;  // "-o" or "--csv"
    std::string (*path)(const std::string& output);
};

// A picture whose results a step leaves: its kind and, for scores, which ("RW" or "U").
struct PictureSource {
    plots::Kind kind;
    std::string scores = {};
};

struct StepDefinition {
    std::string name;
    std::string synopsis;  // one line for the overview: the usage, two blanks, what it does
    std::string help;      // the step's --help text
    std::vector<std::string> valueOptions = {};
    std::vector<std::string> switches = {};
    bool needsReport = false;  // "-o FILE" is required
    int maxPositionals = 0;    // -1: any number
    std::string (*checkArgs)(const StepOptions&) = nullptr;  // the step's own further checks
    // The step's check against the steps before it, once every step's own check has passed.
    std::string (*checkOrder)(const StepOptions&, const std::vector<const StepDefinition*>& before) = nullptr;
    int (*run)(Session&, const StepOptions&) = nullptr;

    // What it reads and writes: "-o" and "--csv" always name outputs.
    bool positionalsAreInputs = false;              // its positionals name files it reads
    std::vector<std::string> inputOptions = {};     // options whose values name files it reads
    std::vector<BesideOutput> besideOutputs = {};   // files written beside an output
    std::vector<std::string> matrixFiles = {};      // files in the current folder it appends matrices to
    // What it leaves for later steps: the pictures of its results, and the values it makes the
    // phenotype data from the landmarks.
    std::vector<PictureSource> pictures = {};
    std::optional<exchange::ValueKind> handsBack = std::nullopt;
};

// The table, in the order the overview lists the steps.
const std::vector<StepDefinition>& stepDefinitions();
const StepDefinition* findStep(const std::string& name);

// The step's options as its definition reads them.
StepOptions optionsOf(const StepDefinition& def, const Step& step);
// The usage error of a step's arguments, or empty.
std::string checkStep(const StepDefinition& def, const Step& step);
// The usage error of an output (-o, --csv and the files written beside them) that names a file an
// earlier step opens or imports (or the step's own input), or empty.
std::string checkOutputs(const std::vector<Step>& steps);

}  // namespace kervano::cli
