#pragma once
// What the multivariate tests share: designs of any shape with family and population structure
// drawn from a fixed sequence, and the analyses run with the recording UI.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "genetics/multivariate/multivariate.h"
#include "platform/recording_ui.h"
#include "tests/anova/anova_test_support.h"

namespace kervano::testing {

// A fixed sequence of standard normal deviates (a linear congruential generator and
// Box-Muller), so the designs are the same on every platform.
class Deviates {
public:
    explicit Deviates(std::uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    double uniform() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(state_ >> 11) + 0.5) * 0x1.0p-53;
    }
    double normal() {
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        return r * std::cos(6.283185307179586 * uniform());
    }

private:
    std::uint64_t state_;
};

// sizes[population][family] individuals, p values each: value t of an individual is
// popSd[t] z + famSd[t] z + withinSd[t] z + a share of value 0 (so the values correlate).
inline Values structuredValues(const std::vector<std::vector<int>>& sizes, const std::vector<double>& popSd,
                               const std::vector<double>& famSd, const std::vector<double>& withinSd, std::uint64_t seed,
                               double share = 0.4) {
    Deviates z(seed);
    const std::size_t p = famSd.size();
    Values v;
    for (const auto& pop : sizes) {
        std::vector<double> popEffect(p);
        for (std::size_t t = 0; t < p; ++t) popEffect[t] = popSd[t] * z.normal();
        v.emplace_back();
        for (int n : pop) {
            std::vector<double> famEffect(p);
            for (std::size_t t = 0; t < p; ++t) famEffect[t] = famSd[t] * z.normal();
            v.back().emplace_back();
            for (int k = 0; k < n; ++k) {
                std::vector<double> y(p);
                for (std::size_t t = 0; t < p; ++t) y[t] = 10.0 * (t + 1) + popEffect[t] + famEffect[t] + withinSd[t] * z.normal();
                for (std::size_t t = 1; t < p; ++t) y[t] += share * (y[0] - 10.0);
                v.back().back().push_back(y);
            }
        }
    }
    return v;
}

inline std::vector<std::vector<int>> balancedSizes(int populations, int families, int individuals) {
    return std::vector<std::vector<int>>(static_cast<std::size_t>(populations),
                                         std::vector<int>(static_cast<std::size_t>(families), individuals));
}

inline mv::NestedScores scoresOf(const T_MetaPhenoPop& d, std::vector<int> columns) {
    mv::ScoreProblem problem;
    mv::NestedScores s = mv::nestedScores(d, columns, problem);
    if (problem.any()) throw std::runtime_error("the test design cannot be analysed: " + problem.text);
    return s;
}

}  // namespace kervano::testing
