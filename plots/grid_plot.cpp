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

#include "morphometry/shape/shape.h"
#include "plot_internal.h"

namespace kervano::plots {
namespace {

using detail::Range;

// Grid cells along the longer side of the grid.
constexpr int kCells = 20;
// Points per cell side along each grid line, so that bent lines look smooth.
constexpr int kSteps = 6;
// The grid reaches this share of the consensus's extent beyond it on every side.
constexpr double kMargin = 0.15;

struct Warp {
    Matrix change;    // k x 2: residual change per unit score
    double sd = 0.0;  // of the scores
};

// change = E_K E_K^T change, coordinate by coordinate, E_K the first K principal warps (orthonormal
// columns) of the consensus. With K = k every direction is kept.
void keepToWarps(Matrix& change, const Matrix& consensus, int K) {
    const int k = consensus.rows();
    if (K >= k) return;
    std::vector<double> lambda;
    Matrix E;
    try {
        PrincipalWarps(consensus, lambda, E);
    } catch (const RuntimeError&) {
        throw std::invalid_argument("the consensus has coincident landmarks");
    }
    Matrix kept(k, 2);
    for (int m = 0; m < K; ++m)
        for (int c = 0; c < 2; ++c) {
            double along = 0.0;
            for (int i = 0; i < k; ++i) along += E(i, m) * change(i, c);
            for (int i = 0; i < k; ++i) kept(i, c) += along * E(i, m);
        }
    change = std::move(kept);
}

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
    const int k = fit.consensus.rows();
    Warp w;
    w.change = Matrix(k, 2);
    if (s.size() < 2 || ss == 0.0) return w;
    for (std::size_t j = 0; j < s.size(); ++j) {
        const double f = (s[j] - m) / ss;
        const Matrix& r = *residuals[j];
        for (int i = 0; i < k; ++i) {
            w.change(i, 0) += f * r(i, 0);
            w.change(i, 1) += f * r(i, 1);
        }
    }
    w.sd = std::sqrt(ss / static_cast<double>(s.size() - 1));
    keepToWarps(w.change, fit.consensus, axisCount(fit.warps) / 2);
    return w;
}

std::vector<Point> pointsOf(const Matrix& configuration) {
    std::vector<Point> out;
    for (int i = 0; i < configuration.rows(); ++i) out.push_back({configuration(i, 0), configuration(i, 1)});
    return out;
}

// The lines of a square grid over the box, each carried point by point by the spline.
std::vector<Path> warpedGrid(const ThinPlateSpline& spline, Range xr, Range yr) {
    const double extent = std::max(xr.max - xr.min, yr.max - yr.min);
    const double cell = extent / kCells;
    const int columns = std::max(1, static_cast<int>(std::ceil((xr.max - xr.min) / cell)));
    const int rows = std::max(1, static_cast<int>(std::ceil((yr.max - yr.min) / cell)));
    const double x0 = (xr.min + xr.max - columns * cell) / 2, y0 = (yr.min + yr.max - rows * cell) / 2;
    std::vector<Path> lines;
    const auto line = [&](bool vertical, int at) {
        Path path;
        path.colour = colour::Blue;
        path.width = 0.6;
        path.opacity = 0.75;
        const int steps = (vertical ? rows : columns) * kSteps;
        for (int t = 0; t <= steps; ++t) {
            const double along = t * cell / kSteps;
            const Point p = vertical ? Point{x0 + at * cell, y0 + along} : Point{x0 + along, y0 + at * cell};
            path.points.push_back(spline(p));
        }
        lines.push_back(std::move(path));
    };
    for (int c = 0; c <= columns; ++c) line(true, c);
    for (int r = 0; r <= rows; ++r) line(false, r);
    return lines;
}

std::string signedSd(double at) { return (at > 0 ? "+" : "") + detail::wholeOr(at, 2) + " SD"; }

}  // namespace

Figure gridFigure(const ShapeFit& fit, const Options& options) {
    const int k = fit.consensus.rows();
    const auto specimens = detail::specimensOf(fit);
    const int axes = axisCount(fit.warps);
    if (options.warp < 1 || options.warp > axes)
        throw std::invalid_argument("choose a relative warp from 1 to " + std::to_string(axes));
    if (!(options.magnify > 0.0)) throw std::invalid_argument("the magnification must be above 0");
    const Warp warp = warpOf(fit, specimens, options.warp);
    const double at = std::fabs(options.at);
    const std::vector<double> positions =
        options.bothSigns && at > 0 ? std::vector<double>{-at, at} : std::vector<double>{options.at};
    const std::vector<Point> consensus = pointsOf(fit.consensus);
    // The square grid lies over the consensus, a margin around it, whatever the target.
    Range gridX, gridY;
    gridX.add(consensus, true);
    gridY.add(consensus, false);
    const double margin = kMargin * std::max(gridX.max - gridX.min, gridY.max - gridY.min);
    gridX.min -= margin;
    gridX.max += margin;
    gridY.min -= margin;
    gridY.max += margin;

    Figure figure;
    Range xr, yr;
    for (double at : positions) {
        Matrix target = fit.consensus;
        const double step = at * warp.sd * options.magnify;
        for (int i = 0; i < k; ++i) {
            target(i, 0) += step * warp.change(i, 0);
            target(i, 1) += step * warp.change(i, 1);
        }
        const ThinPlateSpline spline(fit.consensus, target);
        const std::vector<Point> moved = pointsOf(target);

        Panel panel;
        panel.title = signedSd(at) + " (score " + detail::number(at * warp.sd, 4) + ")";
        panel.sameScale = true;
        panel.axes = false;
        xr.add(moved, true);
        yr.add(moved, false);
        for (Path& line : warpedGrid(spline, gridX, gridY)) {
            xr.add(line.points, true);
            yr.add(line.points, false);
            panel.items.emplace_back(std::in_place_type<Path>, std::move(line));
        }
        for (int i = 0; i < k; ++i) {
            Path vector;
            vector.points = {consensus[static_cast<std::size_t>(i)], moved[static_cast<std::size_t>(i)]};
            vector.colour = colour::Vermillion;
            vector.width = 1.2;
            vector.arrow = true;
            panel.items.emplace_back(std::in_place_type<Path>, std::move(vector));
        }
        const std::size_t landmarks = consensus.size();
        panel.items.push_back(
            Marks{consensus, Marker::Circle, colour::Grey, detail::landmarkSize(landmarks, 5.0), 1.0, true, false});
        panel.items.push_back(
            Marks{moved, Marker::Circle, colour::Black, detail::landmarkSize(landmarks, 4.5), 1.0, false, false});
        detail::numberLandmarks(panel, moved, 8.0);
        figure.panels.push_back(std::move(panel));
    }
    // Every panel shows the same stretch of the plane, so their grids compare at one scale; wide
    // shapes are stacked to be drawn larger.
    xr.pad(0.02);
    yr.pad(0.02);
    figure.stacked = figure.panels.size() > 1 && xr.max - xr.min > yr.max - yr.min;
    for (Panel& panel : figure.panels) {
        panel.x = detail::axisOf(xr, "");
        panel.y = detail::axisOf(yr, "");
    }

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
    figure.legend = {detail::legendMark("consensus landmark", colour::Grey, Marker::Circle, true),
                     detail::legendMark("landmark of the shape", colour::Black, Marker::Circle),
                     detail::legendLine("landmark shift", colour::Vermillion),
                     detail::legendLine("warped grid", colour::Blue)};
    return figure;
}

}  // namespace kervano::plots
