#include <ostream>

#include "apps/cli/cli.h"
#include "apps/cli/step_support.h"
#include "apps/cli/steps.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

namespace kervano::cli {
namespace {

// Number of values of the dataset's first individual: the largest position one may analyse.
int valuesOfFirstIndividual(const T_MetaPhenoPop& ds) {
    const auto& pop = ds.PhenoPop.front();
    if (pop.PhenoFam.empty() || pop.PhenoFam.front().PhenoIndiv.empty()) return 0;
    return static_cast<int>(pop.PhenoFam.front().PhenoIndiv.front().Phenotypes.size());
}

int runDesign(Session& s, const StepOptions& options, const std::string& design) {
    const std::string& step = options.name();
    const std::string path = *options.value("-o");
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;

    i16 position = 1;
    if (const auto index = options.value("--index")) {
        // The index dialog's rule: a number above 0 and at most the first individual's count of
        // values; fractions are rounded half to even.
        const int maximum = valuesOfFirstIndividual(*dataset);
        const bool ok = isNumeric(*index) && localeValue(*index) > 0 && localeValue(*index) <= maximum;
        if (!ok) {
            s.err << "kervano: " << step << ": --index must be a number from 1 to " << maximum << "\n";
            return kExitUsage;
        }
        position = cint16(*index);
    }
    T_PopulationAnova populations;
    T_MetaPopAnova all;
    if (!analyseDesign(s, step, design, path, position, populations, all)) return kExitFailed;
    if (!options.has("-q")) printReport(s, path);
    return kExitOk;
}

}  // namespace

bool analyseDesign(Session& s, const std::string& stepName, const std::string& design, const std::string& path,
                   i16 position, T_PopulationAnova& populations, T_MetaPopAnova& all) {
    const auto dataset = phenotypeDataset(s, stepName);
    if (!dataset) return false;
    if (!CalculateNestedAnova(path, *dataset, populations, all, design, position)) {
        fail(s, stepName, "no report written");
        return false;
    }
    return true;
}

std::string checkAnova(const StepOptions& options) {
    if (const auto index = options.value("--index"); index && !isNumeric(*index))
        return options.name() + ": --index must be a number from 1 to the number of values of the first specimen, not '" + *index + "'";
    return {};
}

int runHalfsib(Session& s, const StepOptions& options) { return runDesign(s, options, "half"); }
int runFullsib(Session& s, const StepOptions& options) { return runDesign(s, options, "full"); }

}  // namespace kervano::cli
