#include "apps/cli/steps.h"

namespace kervano::cli {

const std::vector<StepDefinition>& stepDefinitions() {
    static const std::vector<StepDefinition> steps{
        {"open", "open FILE...            load landmark-points and phenotypes files",
         "Usage: kervano open FILE...\n"
         "Loads each file as the desktop does when the user opens it: the file's first line selects\n"
         "the reader ([KERVANO-POINTS] or [KERVANO-PHENOTYPES]) and the file is merged into dataset 0\n"
         "of the landmark or phenotype tree. Prints one line per file: its name and the kind read,\n"
         "or \"not loaded\". A file that fails leaves what was loaded before in place.\n",
         {}, {}, checkOpen, runOpen},
        {"tree", "tree                    print the landmark and phenotype trees",
         "Usage: kervano ... tree\n"
         "Prints the landmark and the phenotype tree: dataset, populations, families and individuals\n"
         "with their keys and their number of points or values.\n",
         {}, {}, checkTree, runTree},
    };
    return steps;
}

const StepDefinition* findStep(const std::string& name) {
    for (const auto& s : stepDefinitions())
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace kervano::cli
