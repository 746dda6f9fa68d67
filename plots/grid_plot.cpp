// The deformation grid of a relative warp: a square grid over the consensus carried by the
// thin-plate spline from the consensus to the shape at a point of the warp's axis.
//
// The shape change per unit score is the regression of the Procrustes residuals on the scores,
// sum_j r_j (s_j - mean s) / sum_j (s_j - mean s)^2, kept to the span of the K principal warps
// the analysis used (K = half the number of axes). That is the one change of the warps' space
// that scores 1 on its own axis and 0 on every other, for any ALPHA; with ALPHA 0 it is the warp's
// loadings column.
#include <cmath>
#include <stdexcept>
#include <utility>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

// change = E_K E_K^T change, coordinate by coordinate, E_K the first K principal warps (orthonormal
// columns) of the consensus. With K = k every direction is kept.
void keepToWarps(Matrix& change, const Matrix& E, int K) {
    const int k = change.rows(), d = change.cols();
    if (K >= k) return;
    if (E.rows() != k || E.cols() < K) throw std::invalid_argument("the fit does not hold the principal warps of its scores");
    Matrix kept(k, d);
    for (int m = 0; m < K; ++m)
        for (int c = 0; c < d; ++c) {
            double along = 0.0;
            for (int i = 0; i < k; ++i) along += E(i, m) * change(i, c);
            for (int i = 0; i < k; ++i) kept(i, c) += along * E(i, m);
        }
    change = std::move(kept);
}

}  // namespace

namespace detail {

Warp warpOf(const ShapeFit& fit, const std::vector<detail::Specimen>& specimens, int axis) {
    const auto residuals = detail::configurationsOf(fit.residuals);
    std::vector<double> s;
    for (const auto& sp : specimens) {
        const auto& values = sp.individual->Phenotypes;
        if (values.size() < static_cast<std::size_t>(axis))
            throw std::invalid_argument("individual " + sp.individual->Key + " has fewer scores than the first");
        s.push_back(values[static_cast<std::size_t>(axis) - 1].Value);
    }
    const double m = detail::mean(s);
    double ss = 0.0;
    for (double v : s) ss += (v - m) * (v - m);
    const int k = fit.consensus.rows(), d = fit.consensus.cols();
    Warp w;
    w.change = Matrix(k, d);
    if (s.size() < 2 || ss == 0.0) return w;
    for (std::size_t j = 0; j < s.size(); ++j) {
        const double f = (s[j] - m) / ss;
        const Matrix& r = *residuals[j];
        for (int i = 0; i < k; ++i)
            for (int c = 0; c < d; ++c) w.change(i, c) += f * r(i, c);
    }
    w.sd = std::sqrt(ss / static_cast<double>(s.size() - 1));
    keepToWarps(w.change, fit.principalWarps, axisCount(fit.warps) / d);
    return w;
}

}  // namespace detail

Figure gridFigure(const ShapeFit& fit, const Options& options) {
    const auto specimens = detail::specimensOf(fit);
    const int axes = axisCount(fit.warps);
    if (options.warp < 1 || options.warp > axes)
        throw std::invalid_argument("choose a relative warp from 1 to " + std::to_string(axes));
    const std::vector<double> points = detail::pointsOfAxis(options);
    const detail::Warp warp = detail::warpOf(fit, specimens, options.warp);
    std::vector<detail::Deformation> deformations;
    for (double at : points)
        deformations.push_back({detail::pointOfAxis(at, "SD") + " (score " + detail::number(at * warp.sd, 4) + ")",
                                at * warp.sd * options.magnify});
    Figure figure;
    detail::addDeformations(figure, fit.consensus, warp.change, deformations, fit.curves);

    const ScoreSet& set = fit.warps;
    const auto w = static_cast<std::size_t>(options.warp);
    figure.title = "Deformation grid of " + set.axisName + std::to_string(options.warp);
    if (w <= set.shares.size()) figure.title += " (" + detail::percent(set.shares[w - 1]) + " of variation)";
    if (options.magnify != 1.0) figure.title += ", magnified \u00d7 " + detail::wholeOr(options.magnify, 1);
    figure.note =
        "The thin-plate spline from the consensus to the shape at each point of the axis (in standard "
        "deviations of the scores, SD = " +
        detail::number(warp.sd, 4) + " " + set.units +
        "). Arrows go from each consensus landmark to its place in that shape.";
    return figure;
}

}  // namespace kervano::plots
