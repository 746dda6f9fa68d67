#include <algorithm>

#include "missing_internal.h"
#include "platform/platform.h"

namespace kervano::missing {

Estimation estimateMissing(const std::vector<Configuration>& configurations, Method method) {
    using namespace detail;
    Estimation result;
    result.method = method;
    const int k = checkedLandmarkCount(configurations);
    if (method == Method::Drop) {
        for (std::size_t j = 0; j < configurations.size(); ++j)
            if (!configurations[j].missing.empty()) result.dropped.push_back(j);
        return result;
    }
    const std::vector<std::size_t> complete = completeOnes(configurations);
    const std::vector<Pattern> patterns = patternsToEstimate(configurations, k, complete.size());
    if (patterns.empty()) return result;

    struct Progress {
        ~Progress() { ui().progress(kTask, -1, 0); }
        const char* kTask = "Missing landmarks";
    } progress;
    const long total = static_cast<long>(patterns.size());
    ui().progress(progress.kTask, 0, total);
    Eigen::MatrixX2d reference;
    if (method == Method::Tps) {
        std::vector<int> every(static_cast<std::size_t>(k));
        for (int l = 0; l < k; ++l) every[static_cast<std::size_t>(l)] = l;
        reference = procrustesFit(configurations, complete, every).consensus;
    }
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (method == Method::Tps)
            splineEstimates(configurations, reference, patterns[p], result.landmarks);
        else
            regressionEstimates(configurations, complete, patterns[p], result.landmarks);
        ui().progress(progress.kTask, static_cast<long>(p + 1), total);
    }
    std::sort(result.landmarks.begin(), result.landmarks.end(), [](const EstimatedLandmark& a, const EstimatedLandmark& b) {
        return a.configuration != b.configuration ? a.configuration < b.configuration : a.landmark < b.landmark;
    });
    return result;
}

}  // namespace kervano::missing
