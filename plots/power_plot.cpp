// A power study: the power of the two tests against the number of families a population, and
// the coverage of the 95% intervals beside it, with the nominal 0.95 marked.
#include <stdexcept>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

// One series as a line through its points with a marker at each.
void addSeries(Panel& panel, const std::vector<int>& x, const std::vector<double>& y, Colour c, Marker m) {
    Path line;
    Marks marks;
    // Stopping at the shorter vector means a series with fewer values than families is drawn for
    // the families it has, instead of reading past its end.
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        line.points.push_back({static_cast<double>(x[i]), y[i]});
        marks.at.push_back({static_cast<double>(x[i]), y[i]});
    }
    line.colour = c;
    line.width = 1.6;
    marks.colour = c;
    marks.shape = m;
    marks.size = 7.0;
    marks.edged = true;
    // Items are painted in the order they are added, so the line goes in first and the markers
    // cover it.
    panel.items.emplace_back(std::move(line));
    panel.items.emplace_back(std::move(marks));
}

Panel panelOf(const PowerSet& set, const std::string& title, const std::string& yTitle, double low) {
    Panel p;
    p.title = title;
    p.guides = true;
    detail::Range xr;
    for (int f : set.families) xr.add(f);
    xr.pad(0.08);
    p.x = detail::axisOf(xr, "Families a population");
    // Explicit ticks keep the painter from choosing round numbers: families of 20 and 50 are
    // labelled "20" and "50", exactly where the points stand.
    for (int f : set.families) p.x.ticks.push_back({static_cast<double>(f), std::to_string(f)});
    p.y.title = yTitle;
    // The vertical range is fixed, not taken from the data. With low at 0.5, as for coverage, a
    // value of 0.4 falls below the frame and is clipped away.
    p.y.min = low;
    p.y.max = 1.0;
    return p;
}

}  // namespace

Figure powerFigure(const PowerSet& set) {
    if (set.families.empty()) throw std::invalid_argument("the power study has no designs to plot");
    Panel power = panelOf(set, "Power at 5%", "Power (share of datasets)", 0.0);
    addSeries(power, set.families, set.h2Power, colour::Blue, Marker::Circle);
    addSeries(power, set.families, set.qstFstPower, colour::Vermillion, Marker::Square);
    Panel coverage = panelOf(set, "Coverage of the 95% intervals", "Coverage (share of datasets)", 0.5);
    Path nominal;
    // The line takes its ends from the axis panelOf has set, so it crosses the whole frame, and it
    // is added before the series so that they are painted over it.
    nominal.points = {{coverage.x.min, 0.95}, {coverage.x.max, 0.95}};
    nominal.colour = colour::Grey;
    nominal.width = 1.0;
    coverage.items.emplace_back(std::move(nominal));
    addSeries(coverage, set.families, set.h2Coverage, colour::Blue, Marker::Circle);
    addSeries(coverage, set.families, set.qstCoverage, colour::Vermillion, Marker::Square);
    Figure figure;
    figure.title = "Power against the number of families";
    figure.panels.push_back(std::move(power));
    figure.panels.push_back(std::move(coverage));
    // One legend serves both panels, so these colours and markers must stay the same as in the
    // addSeries calls above.
    figure.legend = {{"h\u00b2 > 0 (likelihood-ratio test); h\u00b2 interval", colour::Blue, Marker::Circle, false},
                     {"QST \u2260 FST (QST\u2013FST test); QST interval", colour::Vermillion, Marker::Square, false},
                     {"nominal 0.95", colour::Grey, std::nullopt, false}};
    figure.note = "Each point: the share of the simulated datasets of that design whose test rejected at 5% (left) or "
                  "whose 95% interval held the true value (right).";
    return figure;
}

}  // namespace kervano::plots
