#include "apps/cli/cli.h"
#include "apps/cli/step_support.h"
#include "apps/cli/steps.h"
#include "morphometry/distances/distances.h"
#include "platform/runtime_error.h"

namespace kervano::cli {

int runDist(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const std::string path = *options.value("-o");
    const auto dataset = landmarkDataset(s, step);
    if (!dataset) return kExitFailed;
    std::vector<T_DistancesAndCentroidSize> results;
    try {
        results = CalculateDistancesAndCentroidSize(*dataset);
    } catch (const RuntimeError& e) {
        return fail(s, step, e.description);
    }
    const bool written = WriteDistancesReport(path, results);
    const bool handedBack = LoadCalculatedPhenotypes(s.data, results, kKindDistancesCentroidSize);
    if (written && !options.has("-q")) printReport(s, path);
    if (!written) return fail(s, step, "the report " + path + " could not be written completely");
    if (!handedBack) return fail(s, step, "the centroid sizes could not be added to the phenotype data");
    return kExitOk;
}

}  // namespace kervano::cli
