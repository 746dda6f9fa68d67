// The permutation tests of a Procrustes ANOVA: each test's F* as a histogram, the observed F marked.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

// Heights over the tallest bar: the frame's and the observed line's, whose label stands beside
// its top, above the bars.
constexpr double kHeadroom = 1.6, kLine = 1.5;
// Rice's rule gives 2 * cbrt(n) bins, so the lower limit holds up to 125 permuted values (2 * 5 =
// 10) and the upper one from 15625 on (2 * 25 = 50).
constexpr int kFewestBins = 10, kMostBins = 50;

// Matched letter for letter against a test's term, and the order here is the order of the columns.
// A term spelled otherwise gets no column, so its tests are not drawn.
const char* const kTerms[] = {"population", "family", "individual"};

// F is drawn on a log scale when it can be: F* of a test spread over orders of magnitude and the
// observed F far beyond them both stay readable.
struct Scale {
    bool log = true;
    double at(double f) const { return log ? std::log(f) : f; }
};

// One F of zero or below puts the whole panel on the linear scale, because its logarithm would be
// infinite or undefined and spoil the range and the bins. Without permuted values the observed F
// alone decides.
Scale scaleOf(const NullDistribution& test) {
    Scale s;
    s.log = test.observed > 0.0 && std::all_of(test.nullF.begin(), test.nullF.end(), [](double f) { return f > 0.0; });
    return s;
}

// A number with about three significant digits.
std::string significant(double x) {
    // The size is judged before rounding: 12.345 gets one decimal and 0.0123 four. Below 0.1 the
    // decimals stop at four, so 0.00123 keeps only two digits.
    const double a = std::fabs(x);
    const int decimals = a >= 100 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : a >= 0.1 ? 3 : 4;
    return detail::number(x, decimals);
}

Path bar(double left, double right, double height) {
    Path p;
    p.points = {{left, 0.0}, {right, 0.0}, {right, height}, {left, height}};
    p.closed = true;
    p.colour = colour::Blue;
    p.width = 0.5;
    p.fill = colour::SkyBlue;
    p.fillOpacity = 0.75;
    return p;
}

Panel histogram(const NullDistribution& test) {
    Panel panel;
    panel.title = test.variable + ": " + test.term;
    panel.guides = true;
    // Bars, line and axis range all use values passed through this one scale; only the label's
    // text shows F itself.
    const Scale scale = scaleOf(test);
    std::vector<double> values;
    for (double f : test.nullF) values.push_back(scale.at(f));
    const double observed = scale.at(test.observed);

    // Bins of equal width over the permuted values (Rice's rule for their number).
    std::size_t tallest = 1;
    detail::Range xr;
    // Added before the bars so that the line lies within the axis even when it is far beyond them,
    // or when there are none.
    xr.add(observed);
    if (!values.empty()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        const double n = static_cast<double>(values.size());
        // 999 values give 2 * 9.997, rounded up to 20 bins. Equal values share a single bin.
        const int bins = *hi > *lo ? std::clamp(static_cast<int>(std::ceil(2.0 * std::cbrt(n))), kFewestBins, kMostBins) : 1;
        // Equal values have no spread, and a width of zero would be a divisor below. So a lone
        // value of 3 gets a bar 0.3 wide, from 2.85 to 3.15.
        const double width = *hi > *lo ? (*hi - *lo) / bins : std::max(std::fabs(*lo), 1.0) * 0.1;
        const double start = *hi > *lo ? *lo : *lo - width / 2;
        std::vector<std::size_t> counts(static_cast<std::size_t>(bins), 0);
        // The largest value falls on the last bin's right edge and would index one past the end:
        // with 10 bins of 0.5 from 0, the value 5 gives 10, which is brought back to 9.
        for (double v : values)
            ++counts[std::min(static_cast<std::size_t>(bins - 1), static_cast<std::size_t>((v - start) / width))];
        tallest = std::max<std::size_t>(1, *std::max_element(counts.begin(), counts.end()));
        for (int b = 0; b < bins; ++b)
            if (counts[static_cast<std::size_t>(b)] > 0)
                panel.items.emplace_back(bar(start + b * width, start + (b + 1) * width,
                                             static_cast<double>(counts[static_cast<std::size_t>(b)])));
        xr.add(start);
        xr.add(start + bins * width);
    }
    // Padding comes before the label's side is chosen and the axis is made, since both read the
    // final range.
    xr.pad(0.05);
    const double top = static_cast<double>(tallest);

    Path line;
    line.points = {{observed, 0.0}, {observed, kLine * top}};
    line.colour = colour::Vermillion;
    line.width = 2.0;
    panel.items.emplace_back(line);
    // F, p and Z beside the line's top, on the side with more room.
    std::string text = "F = " + significant(test.observed) + "\np = " + detail::number(test.p, 4);
    // Z is optional, and the label goes without that line when it is missing.
    if (test.Z) text += "\nZ = " + detail::number(*test.Z, 2);
    const Anchor side = observed <= (xr.min + xr.max) / 2 ? Anchor::Right : Anchor::Left;
    panel.items.emplace_back(std::in_place_type<Label>,
                             Label{{observed, kLine * top}, text, colour::Vermillion, 9.0, side, false, true, false});

    panel.x = detail::axisOf(xr, "F = MS " + test.term + " / MS " + test.against + (scale.log ? " (log scale)" : ""));
    // Tells the axis that its positions are already logarithms; it must agree with the scale the
    // values went through.
    panel.x.log = scale.log;
    panel.y.min = 0.0;
    // With a tallest bar of 40 the line ends at 60 and the frame at 64.
    panel.y.max = kHeadroom * top;
    panel.y.title = "Permutations";
    return panel;
}

// A cell of the grid without a test.
Panel untested(const std::string& variable, const std::string& term) {
    Panel panel;
    panel.title = variable + ": " + term;
    panel.axes = false;
    // A unit square without axes, so that the label at (0.5, 0.5) stands in the middle.
    panel.x.min = panel.y.min = 0.0;
    panel.x.max = panel.y.max = 1.0;
    panel.items.emplace_back(std::in_place_type<Label>,
                             Label{{0.5, 0.5}, "not tested: no F", colour::Grey, 9.0, Anchor::Centre, false, false, false});
    return panel;
}

}  // namespace

// Lays the tests out as a grid, a row for each variable and a column for each term that some
// variable was tested for. Sets without permutations or tests are refused before anything is
// built.
Figure permutationsFigure(const PermutationSet& set) {
    if (set.permutations == 0) throw std::invalid_argument("the Procrustes ANOVA ran no permutations");
    if (set.tests.empty())
        throw std::invalid_argument("the Procrustes ANOVA tested no level: none has an F (see its report's flags)");
    std::vector<std::string> variables, terms;
    // Keeps the variables in the order of their first test, each once.
    for (const NullDistribution& t : set.tests)
        if (std::find(variables.begin(), variables.end(), t.variable) == variables.end()) variables.push_back(t.variable);
    for (const char* term : kTerms)
        if (std::any_of(set.tests.begin(), set.tests.end(), [&](const NullDistribution& t) { return t.term == term; }))
            terms.push_back(term);

    Figure figure;
    figure.title = "Procrustes ANOVA: F of " + std::to_string(set.permutations) +
                   (set.permutations == 1 ? " permutation" : " permutations") + " per test, and the observed F";
    figure.columns = static_cast<int>(terms.size());
    // Panels are added row by row and placed by the number of columns alone, so a missing test
    // still needs its placeholder or the later panels would shift.
    for (const std::string& v : variables)
        for (const std::string& term : terms) {
            const auto test = std::find_if(set.tests.begin(), set.tests.end(),
                                           [&](const NullDistribution& t) { return t.variable == v && t.term == term; });
            figure.panels.push_back(test == set.tests.end() ? untested(v, term) : histogram(*test));
        }
    // With N = 999 and no F* reaching F, p is 1 / 1000 = 0.001.
    figure.note = "Bars: F* of the permuted data; red line: the observed F; p = (1 + #{F* \u2265 F}) / (1 + N). "
                  "Populations are tested by exchanging whole families among them, families by exchanging "
                  "individuals among the families of their population";
    figure.note += set.replicates ? ", individuals by exchanging replicates among the individuals of their family." : ".";
    for (const NullDistribution& t : set.tests)
        if (t.unbounded > 0)
            figure.note += " " + t.variable + ", " + t.term + ": " + std::to_string(t.unbounded) +
                           (t.unbounded == 1 ? " permutation leaves" : " permutations leave") + " no variation in the " +
                           t.against + " line (F* infinite, not drawn, counted as at least F).";
    return figure;
}

}  // namespace kervano::plots
