#include "apps/cli/cli.h"
#include "apps/cli/step_support.h"
#include "apps/cli/steps.h"
#include "morphometry/distances/distances.h"
#include "platform/runtime_error.h"

namespace kervano::cli {

int runDist(Session& s, const Step& step) {
    const std::string path = *StepOptions(step, {"-o"}, {"-q"}).value("-o");
    const auto dataset = landmarkDataset(s, step.name);
    if (!dataset) return kExitFailed;
    std::vector<T_DistancesAndCentroidSize> results;
    try {
        results = CalculateDistancesAndCentroidSize(*dataset);
    } catch (const RuntimeError& e) {
        return fail(s, step.name, e.description);
    }
    const bool written = WriteDistancesReport(path, results);
    const bool handedBack = LoadCalculatedPhenotypes(s.data, results, kKindDistancesCentroidSize);
    if (written) showReport(s, step, path);
    if (!written) return fail(s, step.name, "the report " + path + " could not be written completely");
    if (!handedBack) return fail(s, step.name, "the centroid sizes could not be added to the phenotype data");
    return kExitOk;
}

}  // namespace kervano::cli
