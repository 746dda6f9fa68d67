// The panels of a shape change drawn as a deformation: a square grid over the consensus carried
// by the thin-plate spline from the consensus to the changed shape, the landmark shifts as arrows.
#include <cmath>
#include <stdexcept>
#include <utility>

#include "plot_internal.h"

namespace kervano::plots::detail {
namespace {

// Grid cells along the longer side of the grid.
constexpr int kCells = 20;
// Points per cell side along each grid line, so that bent lines look smooth.
constexpr int kSteps = 6;
// The grid reaches this share of the consensus's extent beyond it on every side.
constexpr double kMargin = 0.15;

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

}  // namespace

std::vector<double> pointsOfAxis(const Options& options) {
    if (!(options.magnify > 0.0)) throw std::invalid_argument("the magnification must be above 0");
    const double at = std::fabs(options.at);
    return options.bothSigns && at > 0 ? std::vector<double>{-at, at} : std::vector<double>{options.at};
}

std::string pointOfAxis(double at, const std::string& unit) {
    return (at > 0 ? "+" : "") + wholeOr(at, 2) + " " + unit;
}

void addDeformations(Figure& figure, const Matrix& consensusMatrix, const Matrix& change,
                     const std::vector<Deformation>& deformations, const CurveSet& curveSet) {
    const int k = consensusMatrix.rows();
    const std::vector<Point> consensus = pointsOf(consensusMatrix);
    const bool curves = !curveSet.empty() && fits(curveSet, consensus.size());
    // The square grid lies over the consensus, a margin around it, whatever the target.
    Range gridX, gridY;
    gridX.add(consensus, true);
    gridY.add(consensus, false);
    const double margin = kMargin * std::max(gridX.max - gridX.min, gridY.max - gridY.min);
    gridX.min -= margin;
    gridX.max += margin;
    gridY.min -= margin;
    gridY.max += margin;

    Range xr, yr;
    for (const Deformation& d : deformations) {
        Matrix target = consensusMatrix;
        for (int i = 0; i < k; ++i) {
            target(i, 0) += d.step * change(i, 0);
            target(i, 1) += d.step * change(i, 1);
        }
        const ThinPlateSpline spline(consensusMatrix, target);
        const std::vector<Point> moved = pointsOf(target);

        Panel panel;
        panel.title = d.title;
        panel.sameScale = true;
        panel.axes = false;
        xr.add(moved, true);
        yr.add(moved, false);
        for (Path& line : warpedGrid(spline, gridX, gridY)) {
            xr.add(line.points, true);
            yr.add(line.points, false);
            panel.items.emplace_back(std::in_place_type<Path>, std::move(line));
        }
        if (curves) {
            // Over the grid and beneath the shifts: the consensus's curves faint, the shape's dark.
            for (Path& line : curveLines(curveSet, consensus, colour::Grey, 0.8, 0.8))
                panel.items.emplace_back(std::in_place_type<Path>, std::move(line));
            for (Path& line : curveLines(curveSet, moved, colour::Black, 1.0, 0.85))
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
        if (curves) {
            const double size = landmarkSize(landmarks, 5.0), shapeSize = landmarkSize(landmarks, 4.5);
            auto [fixedBefore, slidingBefore] = fixedAndSliding(curveSet, consensus);
            auto [fixed, sliding] = fixedAndSliding(curveSet, moved);
            panel.items.push_back(Marks{std::move(fixedBefore), Marker::Circle, colour::Grey, size, 1.0, true, false});
            panel.items.push_back(Marks{std::move(slidingBefore), Marker::Square, colour::Grey,
                                        size * kSemilandmarkScale, 1.0, true, false});
            panel.items.push_back(Marks{std::move(fixed), Marker::Circle, colour::Black, shapeSize, 1.0, false, false});
            panel.items.push_back(Marks{std::move(sliding), Marker::Square, colour::Black,
                                        shapeSize * kSemilandmarkScale, 1.0, false, false});
        } else {
            panel.items.push_back(
                Marks{consensus, Marker::Circle, colour::Grey, landmarkSize(landmarks, 5.0), 1.0, true, false});
            panel.items.push_back(
                Marks{moved, Marker::Circle, colour::Black, landmarkSize(landmarks, 4.5), 1.0, false, false});
        }
        numberLandmarks(panel, moved, 8.0);
        figure.panels.push_back(std::move(panel));
    }
    // Every panel shows the same stretch of the plane, so their grids compare at one scale; wide
    // shapes are stacked to be drawn larger.
    xr.pad(0.02);
    yr.pad(0.02);
    figure.stacked = figure.panels.size() > 1 && xr.max - xr.min > yr.max - yr.min;
    for (Panel& panel : figure.panels) {
        panel.x = axisOf(xr, "");
        panel.y = axisOf(yr, "");
    }
    if (curves)
        figure.legend = {legendMark("consensus landmark", colour::Grey, Marker::Circle, true),
                         legendMark("consensus semilandmark", colour::Grey, Marker::Square, true),
                         legendMark("landmark of the shape", colour::Black, Marker::Circle),
                         legendMark("semilandmark of the shape", colour::Black, Marker::Square),
                         legendLine("curve of the shape", colour::Black),
                         legendLine("landmark shift", colour::Vermillion),
                         legendLine("warped grid", colour::Blue)};
    else
        figure.legend = {legendMark("consensus landmark", colour::Grey, Marker::Circle, true),
                         legendMark("landmark of the shape", colour::Black, Marker::Circle),
                         legendLine("landmark shift", colour::Vermillion), legendLine("warped grid", colour::Blue)};
}

}  // namespace kervano::plots::detail
