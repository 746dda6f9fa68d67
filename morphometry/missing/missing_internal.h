#pragma once
// What the estimates share: the configurations checked and grouped by the landmarks they miss,
// and the Procrustes fit of some of them on some landmarks, with the frame each was moved into.
#include <Eigen/Dense>

#include <cstddef>
#include <string>
#include <vector>

#include "global/global.h"
#include "missing.h"

namespace kervano::missing::detail {

// The configurations that miss the same landmarks.
struct Pattern {
    std::vector<int> present, absent;   // landmarks, ascending
    std::vector<std::size_t> members;   // configurations, ascending
};

// The landmark count k shared by every configuration, after the checks every method makes.
int checkedLandmarkCount(const std::vector<Configuration>& configurations);
// The complete configurations, in order.
std::vector<std::size_t> completeOnes(const std::vector<Configuration>& configurations);
// The incomplete configurations grouped by what they miss, after the checks of an estimate: at
// least 3 landmarks present in each, at least 3 complete configurations.
std::vector<Pattern> patternsToEstimate(const std::vector<Configuration>& configurations, int k,
                                        std::size_t complete);

// "specimen 1.2.3".
std::string specimenName(const Configuration& c);

// The landmarks of a configuration as rows (x, y).
Eigen::MatrixX2d pointsOf(const Configuration& c, const std::vector<int>& landmarks);

// A configuration as GLSF left it: its landmarks X (in the order fitted) moved to (X - centre) M
// for a 2 x 2 M (rotation, reflection and scale).
struct Frame {
    Eigen::RowVector2d centre;
    Eigen::Matrix2d map;
    const double* aligned = nullptr;  // the moved landmarks, x and y interleaved, in the fit

    // (p - centre) M of a point p of the configuration.
    Eigen::RowVector2d moved(double x, double y) const { return (Eigen::RowVector2d(x, y) - centre) * map; }
};

struct Fit {
    std::vector<T_MorfoPop> configurations;  // as GLSF left them; the frames point into them
    Eigen::MatrixX2d consensus;
    std::vector<Frame> frames;  // of members, in order
};

// GLSF, with final scaling, of members on landmarks, in that order. Refused when a member's
// landmarks coincide or lie on one line, or when the fit fails.
Fit procrustesFit(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& members,
                  const std::vector<int>& landmarks);

// The estimates for the members of one pattern, appended to out.
void splineEstimates(const std::vector<Configuration>& configurations, const Eigen::MatrixX2d& reference,
                     const Pattern& pattern, std::vector<EstimatedLandmark>& out);
void regressionEstimates(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& complete,
                         const Pattern& pattern, std::vector<EstimatedLandmark>& out);

}  // namespace kervano::missing::detail
