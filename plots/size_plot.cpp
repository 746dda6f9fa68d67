// Centroid size by population: a box per population behind its specimens, each family a column
// of points with a bar at its mean.
#include <cmath>
#include <algorithm>
#include <stdexcept>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

using detail::Range;

// The share of a population's slot the families' columns fill, and a column the points fill.
constexpr double kSlot = 0.84;
constexpr double kColumn = 0.6;

// A straight line of two points, used for whiskers, caps, medians and family bars.
Path segment(Point a, Point b, Colour c, double width) {
    Path p;
    p.points = {a, b};
    p.colour = c;
    p.width = width;
    return p;
}

// Box, median and whiskers (to the furthest value within 1.5 interquartile ranges) at x.
void addBox(Panel& panel, std::vector<double> values, double x, Colour c) {
    // The quantiles and the two binary searches need ascending order. The vector is taken by
    // value, so the caller's order is left alone.
    std::sort(values.begin(), values.end());
    const double q1 = detail::quantile(values, 0.25), q2 = detail::quantile(values, 0.5),
                 q3 = detail::quantile(values, 0.75), reach = 1.5 * (q3 - q1);
    // lower_bound finds the first value not below the lower limit, and upper_bound the first one
    // above the upper limit, so the element before it is the last within reach. With quartiles 2
    // and 4 the reach is 3 and the limits are -1 and 7: among 1, 2, 3, 4, 20 the whiskers end at 1
    // and 4, and 20 shows only as a point.
    const auto low = std::lower_bound(values.begin(), values.end(), q1 - reach);
    const auto high = std::upper_bound(values.begin(), values.end(), q3 + reach);
    // Reading these elements needs at least one value, which sizeFigure ensures. The half width is
    // 0.42 + 0.03 = 0.45, so a box is slightly wider than the family columns and leaves a gap of
    // 0.1 to its neighbour one unit away.
    const double lo = *low, hi = *(high - 1), half = kSlot / 2 + 0.03, cap = 0.1;
    Path box;
    box.points = {{x - half, q1}, {x + half, q1}, {x + half, q3}, {x - half, q3}};
    box.closed = true;
    box.colour = c;
    box.width = 1.0;
    box.fill = c;
    box.fillOpacity = 0.12;
    panel.items.push_back(std::move(box));
    panel.items.push_back(segment({x, q3}, {x, hi}, c, 1.0));
    panel.items.push_back(segment({x, q1}, {x, lo}, c, 1.0));
    panel.items.push_back(segment({x - cap, hi}, {x + cap, hi}, c, 1.0));
    panel.items.push_back(segment({x - cap, lo}, {x + cap, lo}, c, 1.0));
    panel.items.push_back(segment({x - half, q2}, {x + half, q2}, c, 2.5));
}

}  // namespace

// Population p is centred at x = p, and the boxes, points, family bars and tick labels all share
// that position. Items are added in the order boxes, points, bars, so the points stay visible over
// the boxes and the bars over the points.
Figure sizeFigure(const T_MetaPhenoPop& sizes) {
    const auto specimens = detail::specimensOf(sizes);
    if (specimens.empty()) throw std::invalid_argument("there are no centroid sizes to plot");
    const std::size_t populations = sizes.PhenoPop.size();
    Panel panel;
    panel.guides = true;
    Range yr;
    std::vector<std::vector<double>> values(populations);
    for (const auto& s : specimens) {
        // The size is read from the first phenotype value, so an individual without one stops the
        // figure here.
        if (s.individual->Phenotypes.empty())
            throw std::invalid_argument("individual " + s.individual->Key + " has no centroid size");
        values[s.population].push_back(s.individual->Phenotypes.front().Value);
        yr.add(values[s.population].back());
    }
    // A population without specimens gets no box but keeps its slot and its tick.
    for (std::size_t p = 0; p < populations; ++p)
        if (!values[p].empty()) addBox(panel, values[p], static_cast<double>(p), groupColour(p));

    double size = 4.0;
    // Points keep size 4 up to 300 specimens, then shrink with the square root: 1200 specimens
    // give 4 * sqrt(0.25) = 2. The floor of 1.5 applies from about 2130.
    if (specimens.size() > 300) size = std::max(1.5, 4.0 * std::sqrt(300.0 / static_cast<double>(specimens.size())));
    std::vector<Path> familyBars;
    for (std::size_t p = 0; p < populations; ++p) {
        const auto& families = sizes.PhenoPop[p].PhenoFam;
        // The families share the slot equally; three of them get 0.84 / 3 = 0.28 each. The minimum
        // of 1 avoids dividing by zero when a population has no families.
        const double column = kSlot / static_cast<double>(std::max<std::size_t>(1, families.size()));
        Marks marks;
        marks.shape = groupMarker(p);
        marks.colour = groupColour(p);
        marks.size = size;
        marks.opacity = 0.8;
        for (std::size_t f = 0; f < families.size(); ++f) {
            const auto& members = families[f].PhenoIndiv;
            // The centre of the family's column, counted from the left edge of the slot. For p = 1
            // and three families the centres are 0.72, 1.0 and 1.28.
            const double x = static_cast<double>(p) - kSlot / 2 + (static_cast<double>(f) + 0.5) * column;
            std::vector<double> own;
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].Phenotypes.empty()) continue;
                // Spreads members evenly by their place in the list, not by their value. Four
                // members get -0.375, -0.125, 0.125 and 0.375, and a single one gets 0, the centre
                // of the column. These are then scaled to 0.6 of the column width.
                const double spread = (static_cast<double>(i) + 0.5) / static_cast<double>(members.size()) - 0.5;
                own.push_back(members[i].Phenotypes.front().Value);
                marks.at.push_back({x + spread * kColumn * column, own.back()});
            }
            if (own.empty()) continue;
            const double m = detail::mean(own);
            // The bar spans 0.9 of the column, so it sticks out beyond the points but does not
            // touch the next family's bar.
            familyBars.push_back(segment({x - 0.45 * column, m}, {x + 0.45 * column, m}, colour::Black, 1.6));
        }
        panel.items.push_back(std::move(marks));
    }
    // Held back until every population's points are in the panel, so that no point covers a bar.
    for (Path& bar : familyBars) panel.items.push_back(std::move(bar));

    yr.pad(0.06);
    panel.y = detail::axisOf(yr, "Centroid size (units of the landmark coordinates)");
    panel.x.title = "Population (each column of points is a family)";
    // The outer boxes end 0.45 from their centres, so 0.6 leaves a margin of 0.15 on each side.
    // Three populations, at 0, 1 and 2, give an axis from -0.6 to 2.6.
    panel.x.min = -0.6;
    panel.x.max = static_cast<double>(populations) - 0.4;
    for (std::size_t p = 0; p < populations; ++p)
        panel.x.ticks.push_back({static_cast<double>(p), detail::populationName(sizes.Key, sizes.PhenoPop[p].Key)});

    Figure figure;
    figure.title = "Centroid size by population";
    figure.panels.push_back(std::move(panel));
    figure.legend = detail::populationLegend(sizes);
    figure.legend.push_back(detail::legendLine("family mean", colour::Black));
    figure.note = std::to_string(specimens.size()) +
                  " specimens. Boxes span the quartiles of each population, with the median across; whiskers "
                  "reach the furthest specimen within 1.5 interquartile ranges.";
    return figure;
}

}  // namespace kervano::plots
