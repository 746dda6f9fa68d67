// Specimens on two score axes, coloured by population.
#include <cmath>
#include <stdexcept>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

using detail::Range;

// Axes are numbered from 1, so axis 2 reads shares[1]. An axis past the end of shares gets a title
// without a percentage instead of reading out of bounds, and empty units leave out the brackets.
std::string axisTitle(const ScoreSet& set, int axis) {
    std::string title = set.axisName + std::to_string(axis);
    if (static_cast<std::size_t>(axis) <= set.shares.size())
        title += ": " + detail::percent(set.shares[static_cast<std::size_t>(axis) - 1]) + " of variation";
    if (!set.units.empty()) title += " (" + set.units + ")";
    return title;
}

// Every axis name other than "U" is reported as a relative warp. The result goes only into the
// error messages of scoresFigure; the figure's title makes the same test on its own.
std::string setName(const ScoreSet& set) { return set.axisName == "U" ? "uniform" : "relative warp"; }

// Specimen marks shrink and fade as their number grows, so that crowds show their density.
void crowdStyle(std::size_t n, double& size, double& opacity) {
    // Up to 400 specimens the factor is 1, giving size 5.5 and opacity 0.85. At 1600 it is
    // sqrt(400 / 1600) = 0.5, giving 2.75 and 0.425. The floors keep very large sets visible: size
    // stops shrinking at 3025 specimens.
    const double crowd = n > 400 ? std::sqrt(400.0 / static_cast<double>(n)) : 1.0;
    size = std::max(2.0, 5.5 * crowd);
    opacity = std::max(0.3, 0.85 * crowd);
}

}  // namespace

Figure scoresFigure(const ScoreSet& set, const Options& options) {
    const auto specimens = detail::specimensOf(set.scores);
    if (specimens.empty()) throw std::invalid_argument("there are no " + setName(set) + " scores to plot");
    const int axes = axisCount(set);
    const int ax = options.xAxis, ay = options.yAxis;
    // Both axes are checked here because they index the score vectors below. A set with a single
    // axis always ends in this error, as no two different axes can be chosen from it.
    if (ax < 1 || ay < 1 || ax > axes || ay > axes || ax == ay)
        throw std::invalid_argument("choose two different axes from 1 to " + std::to_string(axes) + ": the " +
                                    setName(set) + " scores have " + std::to_string(axes) + " axes");

    const std::size_t populations = set.scores.PhenoPop.size();
    std::vector<std::vector<Point>> byPopulation(populations);
    std::vector<std::vector<std::vector<Point>>> byFamily(populations);
    // Sized in advance so that each specimen's population and family numbers can index directly.
    // Families without specimens stay as empty vectors and are passed over when means are taken.
    for (std::size_t p = 0; p < populations; ++p) byFamily[p].resize(set.scores.PhenoPop[p].PhenoFam.size());
    Range xr, yr;
    for (const auto& s : specimens) {
        const auto& values = s.individual->Phenotypes;
        // The axis count checked above does not vouch for every individual, so each one is tested
        // before its values are indexed at ax - 1 and ay - 1.
        if (values.size() < static_cast<std::size_t>(std::max(ax, ay)))
            throw std::invalid_argument("individual " + s.individual->Key + " has fewer scores than the first");
        const Point p{values[static_cast<std::size_t>(ax) - 1].Value, values[static_cast<std::size_t>(ay) - 1].Value};
        byPopulation[s.population].push_back(p);
        byFamily[s.population][s.family].push_back(p);
        xr.add(p.x);
        yr.add(p.y);
    }

    // Each axis fills the frame: the share of each axis says how much the spread differs.
    Panel panel;
    panel.guides = true;
    Figure figure;
    figure.legend = detail::populationLegend(set.scores);

    if (options.outline != Outline::None) {
        for (std::size_t p = 0; p < populations; ++p) {
            // Stays empty where no outline can be drawn, such as a hull of fewer than three
            // points. That population is then skipped, but the legend line below is added all the
            // same.
            std::optional<std::vector<Point>> outline;
            if (options.outline == Outline::Ellipse)
                outline = detail::ellipse95(byPopulation[p]);
            else if (byPopulation[p].size() >= 3)
                outline = detail::convexHull(byPopulation[p]);
            if (!outline) continue;
            // The ranges must take in the outline before its points are moved into the path. An
            // ellipse can reach beyond the specimens, and without this it would be cut off by the
            // frame.
            xr.add(*outline, true);
            yr.add(*outline, false);
            Path path;
            path.points = std::move(*outline);
            path.closed = true;
            path.colour = groupColour(p);
            path.width = 1.5;
            path.fill = groupColour(p);
            path.fillOpacity = 0.08;
            panel.items.push_back(std::move(path));
        }
        figure.legend.push_back(
            detail::legendLine(options.outline == Outline::Ellipse ? "95 % ellipse" : "convex hull", colour::Grey));
    }

    double size = 0.0, opacity = 0.0;
    crowdStyle(specimens.size(), size, opacity);
    // This loop empties byPopulation, so it has to follow the outlines, which read it. The family
    // means below work from byFamily, which still holds its points.
    for (std::size_t p = 0; p < populations; ++p) {
        Marks marks;
        marks.at = std::move(byPopulation[p]);
        marks.shape = groupMarker(p);
        marks.colour = groupColour(p);
        marks.size = size;
        marks.opacity = opacity;
        panel.items.push_back(std::move(marks));
    }

    if (options.familyMeans) {
        std::vector<Item> populationMeans;  // on top of every population's family means
        for (std::size_t p = 0; p < populations; ++p) {
            std::vector<Point> means;
            std::size_t counted = 0;
            Point total;
            for (const auto& family : byFamily[p]) {
                if (family.empty()) continue;
                means.push_back(detail::mean(family));
                // The population mean is taken over specimens, so larger families weigh more. A
                // family of one at x = 0 and a family of three at x = 4 give 12 / 4 = 3, not the 2
                // that averaging the family means would give.
                for (const Point& q : family) total = {total.x + q.x, total.y + q.y};
                counted += family.size();
            }
            // A population without specimens has no family means; leaving here also avoids
            // dividing by a count of zero.
            if (means.empty()) continue;
            const Point centre{total.x / static_cast<double>(counted), total.y / static_cast<double>(counted)};
            for (const Point& m : means) {
                Path spoke;
                spoke.points = {centre, m};
                spoke.colour = groupColour(p);
                spoke.width = 1.0;
                panel.items.emplace_back(std::in_place_type<Path>, std::move(spoke));
            }
            panel.items.push_back(Marks{means, groupMarker(p), groupColour(p), 6.0, 1.0, true, false});
            populationMeans.push_back(Marks{{centre}, groupMarker(p), groupColour(p), 11.0, 1.0, false, true});
        }
        panel.items.insert(panel.items.end(), populationMeans.begin(), populationMeans.end());
        figure.legend.push_back(detail::legendMark("family mean", colour::Grey, Marker::Circle, true));
        figure.legend.push_back(detail::legendMark("population mean", colour::Grey, Marker::Circle));
    }

    // Padding waits until all specimens and outlines are in the ranges. The means need no adding,
    // since they lie within the specimens' span.
    xr.pad(0.05);
    yr.pad(0.05);
    panel.x = detail::axisOf(xr, axisTitle(set, ax));
    panel.y = detail::axisOf(yr, axisTitle(set, ay));
    figure.panels.push_back(std::move(panel));
    figure.title = set.axisName == "U" ? "Uniform component scores" : "Relative warp scores";
    figure.note = std::to_string(specimens.size()) + " specimens in " + std::to_string(populations) +
                  (populations == 1 ? " population." : " populations.");
    if (options.outline == Outline::Ellipse)
        figure.note += " Each ellipse holds 95 % of a normal distribution with its population's mean and covariance.";
    if (options.familyMeans) figure.note += " Lines join each family mean to its population mean.";
    return figure;
}

}  // namespace kervano::plots
