// The checks every estimate makes and the grouping of the incomplete configurations.
#include <cmath>
#include <map>

#include "missing_internal.h"

namespace kervano::missing::detail {
namespace {

// Landmarks present in an incomplete configuration: one more than its dimension, the fewest that
// can span it.
std::size_t leastPresent(int dimension) { return static_cast<std::size_t>(dimension) + 1; }
// Compared only when some specimen is incomplete, so a set without gaps passes with fewer than
// three.
constexpr std::size_t kLeastComplete = 3;

}  // namespace

std::string specimenName(const Configuration& c) { return "specimen " + c.key; }

// Takes dimension and coordinate count from the first configuration and holds the others to them,
// throwing at the first mismatch with that specimen's index. The order and range it enforces on
// the missing lists are what patternsToEstimate relies on.
int checkedLandmarkCount(const std::vector<Configuration>& configurations) {
    if (configurations.empty()) return 0;
    const Configuration& first = configurations.front();
    const int d = first.dimension;
    // Tested before the remainder below, which a dimension of 0 would turn into a division by
    // zero.
    if (d != 2 && d != 3)
        throw EstimationError(0, specimenName(first) + " has landmarks of " + std::to_string(d) +
                                     " coordinates; landmarks have 2 (x, y) or 3 (x, y, z)");
    const std::size_t values = first.xy.size();
    if (values % static_cast<std::size_t>(d) != 0)
        throw EstimationError(0, specimenName(first) + (d == 2 ? " has an odd number of coordinates; give x and y"
                                                               : " has a number of coordinates that is no multiple of "
                                                                 "3; give x, y and z") +
                                     " of every landmark");
    const int k = static_cast<int>(values / static_cast<std::size_t>(d));
    // Starts at 0 although the first specimen trivially matches itself: its missing list and
    // coordinates still need checking.
    for (std::size_t j = 0; j < configurations.size(); ++j) {
        const Configuration& c = configurations[j];
        if (c.dimension != d)
            throw EstimationError(j, specimenName(c) + " has landmarks of " + std::to_string(c.dimension) +
                                         " coordinates where " + specimenName(first) + " has " + std::to_string(d) +
                                         "; give every specimen landmarks of one dimension");
        if (c.xy.size() != values)
            throw EstimationError(j, specimenName(c) + " has " + std::to_string(c.xy.size() / static_cast<std::size_t>(d)) +
                                         " landmarks where " + specimenName(first) + " has " + std::to_string(k) +
                                         "; give every specimen the same landmarks");
        // Starting at -1 admits landmark 0 and lets one comparison reject negative, repeated and
        // descending indices: {1, 1} fails at its second entry. Indices count from 0, messages
        // from 1.
        int previous = -1;
        for (const int m : c.missing) {
            if (m <= previous || m >= k)
                throw EstimationError(j, specimenName(c) + ": its missing landmarks are not distinct landmarks 1 to " +
                                             std::to_string(k) + " in ascending order");
            previous = m;
        }
        // Walks the landmarks and the ascending missing list together. With k = 4 and missing {1,
        // 3}, landmarks 0 and 2 are tested and 1 and 3 skipped, so a missing landmark may hold
        // NaN.
        std::size_t next = 0;
        for (int l = 0; l < k; ++l) {
            if (next < c.missing.size() && c.missing[next] == l) {
                ++next;
                continue;
            }
            // Coordinates lie landmark by landmark: for d = 3, landmark 2 occupies values 6 to 8.
            for (int e = 0; e < d; ++e)
                if (!std::isfinite(c.xy[static_cast<std::size_t>(d * l + e)]))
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

// Specimens lacking the same landmarks share one pattern, whose members are indices into
// configurations in ascending order.
std::vector<Pattern> patternsToEstimate(const std::vector<Configuration>& configurations, int k, std::size_t complete) {
    std::map<std::vector<int>, Pattern> byMissing;
    for (std::size_t j = 0; j < configurations.size(); ++j) {
        const Configuration& c = configurations[j];
        if (c.missing.empty()) continue;
        // Unsigned, so a missing list longer than k would wrap to a huge count and pass the test
        // below. In the plane, k = 5 with three missing leaves 2, under the least of 3, and
        // throws.
        const std::size_t present = static_cast<std::size_t>(k) - c.missing.size();
        const std::size_t least = leastPresent(c.dimension);
        if (present < least)
            throw EstimationError(j, specimenName(c) + " has " + std::to_string(present) + " of its " + std::to_string(k) +
                                         " landmarks; the missing ones cannot be estimated from fewer than " +
                                         std::to_string(least) + (c.dimension == 3 ? " in space" : "") +
                                         ": leave the specimen out or complete it");
        // The lookup creates an empty pattern for a new missing list; having no members yet marks
        // it as new, so its landmark lists are filled just once.
        Pattern& p = byMissing[c.missing];
        if (p.members.empty()) {
            p.absent = c.missing;
            // For k = 5 and missing {1, 3}, present becomes {0, 2, 4}.
            for (int l = 0, next = 0; l < k; ++l) {
                if (next < static_cast<int>(c.missing.size()) && c.missing[static_cast<std::size_t>(next)] == l)
                    ++next;
                else
                    p.present.push_back(l);
            }
        }
        p.members.push_back(j);
    }
    // Comes after the loop, so a specimen with too few landmarks is reported first. No single
    // specimen is at fault here, hence no index.
    if (!byMissing.empty() && complete < kLeastComplete)
        throw EstimationError(std::nullopt, std::to_string(complete) + (complete == 1 ? " specimen has" : " specimens have") +
                                                " every landmark; estimating the missing ones needs at least " +
                                                std::to_string(kLeastComplete) +
                                                " complete specimens as reference: leave the incomplete specimens out");
    std::vector<Pattern> patterns;
    // Map order makes the result independent of specimen order: patterns come sorted
    // lexicographically by missing list, {0, 2} before {1}.
    for (auto& [missing, p] : byMissing) patterns.push_back(std::move(p));
    return patterns;
}

}  // namespace kervano::missing::detail
