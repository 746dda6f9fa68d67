// Heritability of one trait by population, with the heritability of the pooled components and
// QST beside them.
#include <algorithm>
#include <stdexcept>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

// Width in data units. Neighbouring bars stand 1 apart, so 0.38 is left between them.
constexpr double kBar = 0.62;
// QST stands a little apart from the heritabilities.
constexpr double kApart = 0.4;

// The corners run from the zero line to the value, so a negative value gives a bar that hangs
// below it. A hollow bar ignores c and gets a thicker black outline with no fill.
Path bar(double x, double value, Colour c, bool hollow) {
    Path p;
    p.points = {{x - kBar / 2, 0.0}, {x + kBar / 2, 0.0}, {x + kBar / 2, value}, {x - kBar / 2, value}};
    p.closed = true;
    p.colour = hollow ? colour::Black : c;
    p.width = hollow ? 1.4 : 0.8;
    if (!hollow) p.fill = c;
    return p;
}

// The number goes on the outer side of the bar's end, below it for a negative value, so that it
// does not lie on the bar.
Label valueLabel(double x, double value) {
    return Label{{x, value},
                 detail::number(value, 3),
                 colour::Black,
                 9.0,
                 value < 0 ? Anchor::Below : Anchor::Above,
                 false,
                 false,
                 false};
}

}  // namespace

Figure heritabilityFigure(const HeritabilitySet& set) {
    if (set.heritability.empty()) throw std::invalid_argument("there are no heritabilities to plot");
    Panel panel;
    panel.guides = true;
    detail::Range yr;
    // Starting from 0 and 1 keeps the whole range of a proportion in view. The axis grows beyond
    // it when an estimate falls outside.
    yr.add(0.0);
    yr.add(1.0);
    double x = 0.0;
    for (std::size_t p = 0; p < set.heritability.size(); ++p, x += 1.0) {
        const double h = set.heritability[p];
        panel.items.emplace_back(bar(x, h, groupColour(p), false));
        panel.items.push_back(valueLabel(x, h));
        // The list of names may be shorter than the list of values; an unnamed bar is numbered
        // from 1.
        panel.x.ticks.push_back(
            {x, p < set.populations.size() ? set.populations[p] : "Population " + std::to_string(p + 1)});
        yr.add(h);
    }
    if (set.pooled) {
        panel.items.push_back(bar(x, *set.pooled, colour::Grey, false));
        panel.items.push_back(valueLabel(x, *set.pooled));
        panel.x.ticks.push_back({x, "Pooled"});
        yr.add(*set.pooled);
        x += 1.0;
    }
    if (set.qst) {
        x += kApart;
        panel.items.push_back(bar(x, *set.qst, colour::Black, true));
        panel.items.push_back(valueLabel(x, *set.qst));
        panel.x.ticks.push_back({x, "QST"});
        yr.add(*set.qst);
        x += 1.0;
    }
    panel.x.min = -0.6;
    // x is by now one step past the last bar, so this leaves 0.6 beyond its centre, as on the
    // left. With three populations, Pooled and QST, the bars stand at 0, 1, 2, 3 and 4.4, x ends
    // at 5.4 and the limit is 5.0.
    panel.x.max = x - 0.4;
    Path zero;
    zero.points = {{panel.x.min, 0.0}, {panel.x.max, 0.0}};
    zero.colour = colour::Black;
    zero.width = 0.8;
    // Items are painted in order, so the zero line goes first to lie under the bars. It is built
    // this late because its ends need the final x limits.
    panel.items.insert(panel.items.begin(), zero);
    yr.pad(0.08);
    panel.y = detail::axisOf(yr, "Heritability h\u00b2 or QST (share of variance)");

    Figure figure;
    figure.title = std::string(set.design == "full" ? "Full-sib" : "Half-sib") + " heritability of " + set.trait +
                   " by population";
    figure.panels.push_back(std::move(panel));
    figure.note =
        "Each population's heritability comes from its own among-family and within-family variance "
        "components";
    if (set.pooled) figure.note += "; Pooled, from the components of all populations together";
    if (set.qst)
        figure.note += "; QST compares the variation among the populations with the additive variation within them";
    figure.note += ".";
    return figure;
}

}  // namespace kervano::plots
