// The checks every estimate makes and the grouping of the incomplete configurations.
#include <cmath>
#include <map>

#include "missing_internal.h"

namespace kervano::missing::detail {
namespace {

constexpr std::size_t kLeastPresent = 3;
constexpr std::size_t kLeastComplete = 3;

}  // namespace

std::string specimenName(const Configuration& c) { return "specimen " + c.key; }

int checkedLandmarkCount(const std::vector<Configuration>& configurations) {
    if (configurations.empty()) return 0;
    const std::size_t values = configurations.front().xy.size();
    if (values % 2 != 0)
        throw EstimationError(0, specimenName(configurations.front()) + " has an odd number of coordinates; give x and y of every landmark");
    const int k = static_cast<int>(values / 2);
    for (std::size_t j = 0; j < configurations.size(); ++j) {
        const Configuration& c = configurations[j];
        if (c.xy.size() != values)
            throw EstimationError(j, specimenName(c) + " has " + std::to_string(c.xy.size() / 2) + " landmarks where " +
                                         specimenName(configurations.front()) + " has " + std::to_string(k) +
                                         "; give every specimen the same landmarks");
        int previous = -1;
        for (const int m : c.missing) {
            if (m <= previous || m >= k)
                throw EstimationError(j, specimenName(c) + ": its missing landmarks are not distinct landmarks 1 to " +
                                             std::to_string(k) + " in ascending order");
            previous = m;
        }
        std::size_t next = 0;
        for (int l = 0; l < k; ++l) {
            if (next < c.missing.size() && c.missing[next] == l) {
                ++next;
                continue;
            }
            if (!std::isfinite(c.xy[2 * l]) || !std::isfinite(c.xy[2 * l + 1]))
                throw EstimationError(j, specimenName(c) + ": landmark " + std::to_string(l + 1) +
                                             " is not a finite number; correct it or mark it missing");
        }
    }
    return k;
}

std::vector<std::size_t> completeOnes(const std::vector<Configuration>& configurations) {
    std::vector<std::size_t> complete;
    for (std::size_t j = 0; j < configurations.size(); ++j)
        if (configurations[j].missing.empty()) complete.push_back(j);
    return complete;
}

std::vector<Pattern> patternsToEstimate(const std::vector<Configuration>& configurations, int k, std::size_t complete) {
    std::map<std::vector<int>, Pattern> byMissing;
    for (std::size_t j = 0; j < configurations.size(); ++j) {
        const Configuration& c = configurations[j];
        if (c.missing.empty()) continue;
        const std::size_t present = static_cast<std::size_t>(k) - c.missing.size();
        if (present < kLeastPresent)
            throw EstimationError(j, specimenName(c) + " has " + std::to_string(present) + " of its " + std::to_string(k) +
                                         " landmarks; the missing ones cannot be estimated from fewer than " +
                                         std::to_string(kLeastPresent) + ": leave the specimen out or complete it");
        Pattern& p = byMissing[c.missing];
        if (p.members.empty()) {
            p.absent = c.missing;
            for (int l = 0, next = 0; l < k; ++l) {
                if (next < static_cast<int>(c.missing.size()) && c.missing[static_cast<std::size_t>(next)] == l)
                    ++next;
                else
                    p.present.push_back(l);
            }
        }
        p.members.push_back(j);
    }
    if (!byMissing.empty() && complete < kLeastComplete)
        throw EstimationError(std::nullopt, std::to_string(complete) + (complete == 1 ? " specimen has" : " specimens have") +
                                                " every landmark; estimating the missing ones needs at least " +
                                                std::to_string(kLeastComplete) +
                                                " complete specimens as reference: leave the incomplete specimens out");
    std::vector<Pattern> patterns;
    for (auto& [missing, p] : byMissing) patterns.push_back(std::move(p));
    return patterns;
}

Eigen::MatrixX2d pointsOf(const Configuration& c, const std::vector<int>& landmarks) {
    Eigen::MatrixX2d points(static_cast<Eigen::Index>(landmarks.size()), 2);
    for (std::size_t i = 0; i < landmarks.size(); ++i) {
        const std::size_t l = static_cast<std::size_t>(landmarks[i]);
        points(static_cast<Eigen::Index>(i), 0) = c.xy[2 * l];
        points(static_cast<Eigen::Index>(i), 1) = c.xy[2 * l + 1];
    }
    return points;
}

}  // namespace kervano::missing::detail
