#include "apps/cli/step_support.h"

#include <ostream>

#include "apps/cli/cli.h"
#include "apps/cli/steps.h"
#include "platform/runtime_error.h"

namespace kervano::cli {

int fail(Session& s, const std::string& step, const std::string& why) {
    s.err << "kervano: " << step << ": " << why << "\n";
    return kExitFailed;
}

std::optional<T_MetaPopulation> landmarkDataset(Session& s, const std::string& step) {
    if (s.data.store().MetaPopulation.empty()) {
        fail(s, step, "no landmark data loaded (open a points file first)");
        return std::nullopt;
    }
    const Variant selection = s.data.GetAnySelection("0");
    if (!selection.holds<T_MetaPopulation>() || selection.as<T_MetaPopulation>().Population.empty()) {
        fail(s, step, "the landmark dataset holds no specimens");
        return std::nullopt;
    }
    return selection.as<T_MetaPopulation>();
}

std::optional<T_MetaPhenoPop> phenotypeDataset(Session& s, const std::string& step) {
    if (s.data.store().MetaPhenoPop.empty()) {
        fail(s, step, "no phenotype data (open a phenotypes file, or run dist, rwa or uniform first)");
        return std::nullopt;
    }
    const Variant selection = s.data.GetAnyPhenoSelection("0");
    if (!selection.holds<T_MetaPhenoPop>() || selection.as<T_MetaPhenoPop>().PhenoPop.empty()) {
        fail(s, step, "the phenotype dataset holds no individuals");
        return std::nullopt;
    }
    return selection.as<T_MetaPhenoPop>();
}

void printReport(Session& s, const std::string& path) {
    try {
        printFile(s.out, path);
    } catch (const RuntimeError&) {
        // The report could not be read back; the step's own result already says what happened.
    }
}

}  // namespace kervano::cli
