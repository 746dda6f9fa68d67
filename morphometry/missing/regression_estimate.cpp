// The regression estimate. The complete configurations and those that miss the same landmarks B
// are fitted on the landmarks A they all have; each complete configuration's B is moved with its
// fit on A. Over the n complete ones, B is regressed on A through the leading principal
// components of A: with the centred data Ac, Bc and the eigen-decomposition Ac^T Ac = E D E^T,
// least squares on the scores Ac E_r gives b = mean(b) + Bc^T Ac E_r D_r^-1 E_r^T (a - mean(a)),
// the components' scores being uncorrelated. An incomplete configuration's prediction goes back
// to its own frame through the inverse of its fit.
#include <algorithm>

#include "missing_internal.h"

namespace kervano::missing::detail {
namespace {

// Components whose variance is below this share of the largest carry no variation (the fit's own
// constraints leave some directions empty) and are left out; so are those below rounding of the
// fitted configurations, whose squared sizes are 1 each (specimens of one shape vary by nothing).
constexpr double kNoVariance = 1e-10;
constexpr double kRounding = 1e-20;

}  // namespace

template <int D>
void regressionEstimates(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& complete,
                         const Pattern& pattern, std::vector<EstimatedLandmark>& out) {
    std::vector<std::size_t> members = complete;
    members.insert(members.end(), pattern.members.begin(), pattern.members.end());
    const Fit<D> fit = procrustesFit<D>(configurations, members, pattern.present);

    const auto n = static_cast<Eigen::Index>(complete.size());
    const auto p = static_cast<Eigen::Index>(D * pattern.present.size());
    const auto q = static_cast<Eigen::Index>(D * pattern.absent.size());
    Eigen::MatrixXd A(n, p), B(n, q);
    for (Eigen::Index j = 0; j < n; ++j) {
        const Frame<D>& frame = fit.frames[static_cast<std::size_t>(j)];
        A.row(j) = Eigen::Map<const Eigen::RowVectorXd>(frame.aligned, p);
        const std::vector<double>& xy = configurations[complete[static_cast<std::size_t>(j)]].xy;
        for (std::size_t l = 0; l < pattern.absent.size(); ++l)
            B.row(j).template segment<D>(D * static_cast<Eigen::Index>(l)) =
                frame.moved(xy.data() + D * static_cast<std::size_t>(pattern.absent[l]));
    }
    const Eigen::RowVectorXd meanA = A.colwise().mean(), meanB = B.colwise().mean();
    A.rowwise() -= meanA;
    B.rowwise() -= meanB;

    Eigen::MatrixXd scatter = Eigen::MatrixXd::Zero(p, p);
    scatter.selfadjointView<Eigen::Lower>().rankUpdate(A.transpose());
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(scatter.selfadjointView<Eigen::Lower>());
    const Eigen::VectorXd& values = eigen.eigenvalues();  // ascending
    const Eigen::Index components = std::min<Eigen::Index>(n - 1, p);
    Eigen::Index kept = 0;
    const double floor = std::max(kNoVariance * values(p - 1), kRounding * static_cast<double>(n));
    while (kept < components && values(p - 1 - kept) > floor) ++kept;
    const Eigen::MatrixXd E = eigen.eigenvectors().rightCols(kept);
    const Eigen::VectorXd inverse = values.tail(kept).cwiseInverse();
    // coefficients = Bc^T Ac E_r D_r^-1 E_r^T: q x p.
    const Eigen::MatrixXd coefficients = ((B.transpose() * A) * E) * inverse.asDiagonal() * E.transpose();

    for (std::size_t m = 0; m < pattern.members.size(); ++m) {
        const std::size_t j = pattern.members[m];
        const Frame<D>& frame = fit.frames[complete.size() + m];
        const Eigen::VectorXd b =
            meanB.transpose() + coefficients * (Eigen::Map<const Eigen::RowVectorXd>(frame.aligned, p) - meanA).transpose();
        const Eigen::Matrix<double, D, D> back = frame.map.inverse();
        for (std::size_t l = 0; l < pattern.absent.size(); ++l) {
            const Point<D> aligned = b.template segment<D>(D * static_cast<Eigen::Index>(l)).transpose();
            const Point<D> point = aligned * back + frame.centre;
            if (!point.allFinite())
                throw EstimationError(j, specimenName(configurations[j]) +
                                             ": the regression gives no finite estimate; check its coordinates");
            out.push_back(estimated<D>(j, pattern.absent[l], point));
        }
    }
}

template void regressionEstimates<2>(const std::vector<Configuration>&, const std::vector<std::size_t>&, const Pattern&,
                                     std::vector<EstimatedLandmark>&);
template void regressionEstimates<3>(const std::vector<Configuration>&, const std::vector<std::size_t>&, const Pattern&,
                                     std::vector<EstimatedLandmark>&);

}  // namespace kervano::missing::detail
