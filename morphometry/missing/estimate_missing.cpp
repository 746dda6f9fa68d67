/*
 * Checks the configurations, then lists those with missing landmarks or estimates the landmarks.
 * estimateMissing settles what needs no fit and picks the dimension from the first configuration;
 * estimateAll then takes the patterns in turn, each appending to one shared vector. A refusal
 * leaves as an exception, so no partial result is returned.
 */
#include <algorithm>

#include "missing_internal.h"
#include "platform/platform.h"

namespace kervano::missing {
namespace {

// The estimates of every pattern in dimension D, by configuration, then landmark.
template <int D>
void estimateAll(const std::vector<Configuration>& configurations, Method method, int k,
                 const std::vector<std::size_t>& complete, const std::vector<detail::Pattern>& patterns,
                 std::vector<EstimatedLandmark>& out) {
    using namespace detail;
    // The destructor makes the closing progress call on every way out, also when a fit or an
    // estimate throws.
    struct Progress {
        ~Progress() { ui().progress(kTask, -1, 0); }
        const char* kTask = "Missing landmarks";
    } progress;
    const long total = static_cast<long>(patterns.size());
    ui().progress(progress.kTask, 0, total);
    Points<D> reference;
    // One fit of the complete configurations on all k landmarks serves every pattern; regression
    // fits anew for each, on the landmarks present.
    if (method == Method::Tps) {
        std::vector<int> every(static_cast<std::size_t>(k));
        for (int l = 0; l < k; ++l) every[static_cast<std::size_t>(l)] = l;
        reference = procrustesFit<D>(configurations, complete, every).consensus;
    }
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (method == Method::Tps)
            splineEstimates<D>(configurations, reference, patterns[p], out);
        else
            regressionEstimates<D>(configurations, complete, patterns[p], out);
        ui().progress(progress.kTask, static_cast<long>(p + 1), total);
    }
    // Patterns interleave configurations: members {0, 4} and {2} append 0, 4, 2, which become 0,
    // 2, 4 here.
    std::sort(out.begin(), out.end(), [](const EstimatedLandmark& a, const EstimatedLandmark& b) {
        return a.configuration != b.configuration ? a.configuration < b.configuration : a.landmark < b.landmark;
    });
}

}  // namespace

Estimation estimateMissing(const std::vector<Configuration>& configurations, Method method) {
    using namespace detail;
    Estimation result;
    result.method = method;
    const int k = checkedLandmarkCount(configurations);
    // Drop returns before the checks of an estimate, so it works with fewer than 3 complete
    // configurations.
    if (method == Method::Drop) {
        for (std::size_t j = 0; j < configurations.size(); ++j)
            if (!configurations[j].missing.empty()) result.dropped.push_back(j);
        return result;
    }
    const std::vector<std::size_t> complete = completeOnes(configurations);
    const std::vector<Pattern> patterns = patternsToEstimate(configurations, k, complete.size());
    if (patterns.empty()) return result;
    if (configurations.front().dimension == 3)
        estimateAll<3>(configurations, method, k, complete, patterns, result.landmarks);
    else
        estimateAll<2>(configurations, method, k, complete, patterns, result.landmarks);
    return result;
}

}  // namespace kervano::missing
