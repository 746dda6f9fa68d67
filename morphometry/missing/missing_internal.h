#pragma once
// What the estimates share: the configurations checked and grouped by the landmarks they miss,
// and the Procrustes fit of some of them on some landmarks, with the frame each was moved into.
// The working parts take the dimension D (2 in the plane, 3 in space) as a parameter.
#include <Eigen/Dense>

#include <cstddef>
#include <string>
#include <vector>

#include "global/global.h"
#include "missing.h"

namespace kervano::missing::detail {

// Landmarks as rows (x, y) or (x, y, z), and one of them.
template <int D>
using Points = Eigen::Matrix<double, Eigen::Dynamic, D>;
template <int D>
using Point = Eigen::Matrix<double, 1, D>;

// The configurations that miss the same landmarks.
struct Pattern {
    std::vector<int> present, absent;   // landmarks, ascending
    std::vector<std::size_t> members;   // configurations, ascending
};

// The landmark count k shared by every configuration, after the checks every method makes (the
// dimension of every configuration that of the first, 2 or 3).
int checkedLandmarkCount(const std::vector<Configuration>& configurations);
// The complete configurations, in order.
std::vector<std::size_t> completeOnes(const std::vector<Configuration>& configurations);
// The incomplete configurations grouped by what they miss, after the checks of an estimate: at
// least D + 1 landmarks present in each, at least 3 complete configurations.
std::vector<Pattern> patternsToEstimate(const std::vector<Configuration>& configurations, int k,
                                        std::size_t complete);

// "specimen 1.2.3".
std::string specimenName(const Configuration& c);

// The landmarks of a configuration of dimension D as rows.
template <int D>
Points<D> pointsOf(const Configuration& c, const std::vector<int>& landmarks) {
    Points<D> points(static_cast<Eigen::Index>(landmarks.size()), D);
    for (std::size_t i = 0; i < landmarks.size(); ++i) {
        const std::size_t l = static_cast<std::size_t>(landmarks[i]);
        for (int d = 0; d < D; ++d) points(static_cast<Eigen::Index>(i), d) = c.xy[D * l + static_cast<std::size_t>(d)];
    }
    return points;
}

// A configuration as the fit left it: its landmarks X (in the order fitted) moved to
// (X - centre) M for a D x D M (rotation, reflection in the plane, and scale).
template <int D>
struct Frame {
    Point<D> centre;
    Eigen::Matrix<double, D, D> map;
    const double* aligned = nullptr;  // the moved landmarks, coordinates interleaved, in the fit

    // (p - centre) M of a point p of the configuration (its D coordinates).
    Point<D> moved(const double* p) const { return (Eigen::Map<const Point<D>>(p) - centre) * map; }
};

template <int D>
struct Fit {
    std::vector<T_MorfoPop> configurations;  // as the fit left them; the frames point into them
    Points<D> consensus;
    std::vector<Frame<D>> frames;  // of members, in order
};

// The Procrustes fit (GLSF in the plane, its 3-D form in space), with final scaling, of members on
// landmarks, in that order. Refused when a member's landmarks coincide or lie on one line, or when
// the fit fails.
template <int D>
Fit<D> procrustesFit(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& members,
                     const std::vector<int>& landmarks);

// The estimates for the members of one pattern, appended to out.
template <int D>
void splineEstimates(const std::vector<Configuration>& configurations, const Points<D>& reference,
                     const Pattern& pattern, std::vector<EstimatedLandmark>& out);
template <int D>
void regressionEstimates(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& complete,
                         const Pattern& pattern, std::vector<EstimatedLandmark>& out);

// An estimate of landmark l of configuration j from its D coordinates.
template <int D>
EstimatedLandmark estimated(std::size_t j, int l, const Point<D>& p) {
    return {j, l, p(0), p(1), D == 3 ? p(D - 1) : 0.0};
}

}  // namespace kervano::missing::detail
