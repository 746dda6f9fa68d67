// The picture of the permutation tests: every bar where the F* counted by hand put it, the
// observed F and its p and Z, the scale, the grid of tests, and what a Procrustes ANOVA run leaves.
#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "morphometry/commands/morphometry_commands.h"
#include "tests/plots/plot_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "platform/number_text.h"

namespace kervano::plots::test {
namespace {

// Permutation results with few F* go through permutationsFigure, and the bars, lines and labels of
// its panels are compared with counts made by hand. The helper here builds one test's results, and
// barsOf turns the closed paths of a panel back into bars. Where the painter itself decides, as
// with lines of text and the numbers of a log axis, the figure is saved as SVG and its texts are
// read back with svgTexts. The last tests go through Results and draw, to check what is kept from
// a run and what is said when there is nothing to draw.
NullDistribution test(std::string variable, std::string term, std::string against, double observed,
                      std::vector<double> nullF, double p, std::optional<double> Z = std::nullopt, int unbounded = 0) {
    NullDistribution t;
    t.variable = std::move(variable);
    t.term = std::move(term);
    t.against = std::move(against);
    t.observed = observed;
    t.nullF = std::move(nullF);
    // Infinite F* are not in nullF but still count as permutations: three finite values and one
    // unbounded make 4.
    t.permutations = static_cast<int>(t.nullF.size()) + unbounded;
    t.unbounded = unbounded;
    t.p = p;
    t.Z = Z;
    return t;
}

// Edges are in axis units, so on a log scale they are logarithms of F, while the height is a plain
// count.
struct Bar {
    double left, right, height;
};

std::vector<Bar> barsOf(const Panel& panel) {
    std::vector<Bar> bars;
    for (const Path& p : itemsOf<Path>(panel))
        if (p.closed) bars.push_back({p.points[0].x, p.points[1].x, p.points[2].y});
    return bars;
}

// Ten F*: 1, 1, 1, 2, 2, 4, 8, 8, 8, 8. On the log scale they span ln 1 .. ln 8 in ten bins (the
// fewest) of ln 8 / 10: ln 2 = 3.33 bins, ln 4 = 6.67, ln 8 the last bin's right edge.
TEST(PermutationsPicture, EachBarHoldsTheFStarOfItsBin) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    const std::vector<double> nullF{1, 1, 1, 2, 2, 4, 8, 8, 8, 8};
    // The observed 16 exceeds all ten F*, so p = (0 + 1) / (10 + 1), the observed arrangement
    // being counted as one of the permutations.
    PermutationSet set{10, false, {test("Shape", "population", "family", 16.0, nullF, 1.0 / 11, 2.5)}};
    const Figure f = permutationsFigure(set);
    ASSERT_EQ(f.panels.size(), 1u);
    const Panel& panel = f.panels[0];
    EXPECT_EQ(panel.title, "Shape: population");
    EXPECT_EQ(panel.x.title, "F = MS population / MS family (log scale)");
    EXPECT_EQ(panel.y.title, "Permutations");

    const double w = std::log(8.0) / 10;
    const std::vector<Bar> bars = barsOf(panel);
    // The value 8 falls at exactly 10 bin widths, which would be an eleventh bin, so its four F*
    // belong to bin 9. The counts 3 + 2 + 1 + 4 account for all ten.
    const std::vector<std::pair<int, double>> expected{{0, 3}, {3, 2}, {6, 1}, {9, 4}};  // bin, count
    ASSERT_EQ(bars.size(), expected.size()) << "empty bins draw nothing";
    for (std::size_t b = 0; b < bars.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_NEAR(bars[b].left, expected[b].first * w, 1e-12);
        EXPECT_NEAR(bars[b].right, (expected[b].first + 1) * w, 1e-12);
        EXPECT_EQ(bars[b].height, expected[b].second);
    }
    // The observed F: a vertical line at ln 16 reaching above the tallest bar, and the frame room
    // above it for the labels.
    const std::vector<Path> lines = [&] {
        std::vector<Path> out;
        for (const Path& p : itemsOf<Path>(panel))
            if (!p.closed) out.push_back(p);
        return out;
    }();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, colour::Vermillion);
    EXPECT_NEAR(lines[0].points[0].x, std::log(16.0), 1e-12);
    EXPECT_NEAR(lines[0].points[1].x, std::log(16.0), 1e-12);
    EXPECT_EQ(lines[0].points[0].y, 0.0);
    EXPECT_GT(lines[0].points[1].y, 4.0);
    EXPECT_GT(panel.y.max, lines[0].points[1].y);
    EXPECT_LE(panel.x.min, 0.0);
    EXPECT_GE(panel.x.max, std::log(16.0));

    const auto labels = itemsOf<Label>(panel);
    ASSERT_EQ(labels.size(), 1u);
    // F has three significant digits, p four decimals and Z two; all three are lines of one label.
    EXPECT_EQ(labels[0].text, "F = 16.0\np = 0.0909\nZ = 2.50");
    EXPECT_EQ(labels[0].at.y, lines[0].points[1].y) << "beside the top of the line, above the bars";
    EXPECT_EQ(labels[0].anchor, Anchor::Left) << "the line is on the right: its label goes left";
    EXPECT_FALSE(labels[0].avoid) << "never left out";

    EXPECT_TRUE(panel.x.log) << "the painter names the values of F at their logarithms";
    EXPECT_TRUE(panel.x.ticks.empty());
    EXPECT_EQ(f.title, "Procrustes ANOVA: F of 10 permutations per test, and the observed F");
}

TEST(PermutationsPicture, AnFStarOfZeroKeepsTheScaleLinear) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // Zero has no logarithm, so a single F* of 0 puts the whole panel on a linear scale. Four of
    // the five F* reach 0.5, hence p = (4 + 1) / (5 + 1).
    PermutationSet set{5, false, {test("Centroid size", "family", "residual", 0.5, {0, 1.1, 2.1, 3.1, 4}, 5.0 / 6)}};
    const Panel panel = permutationsFigure(set).panels[0];
    EXPECT_EQ(panel.x.title, "F = MS family / MS residual");
    EXPECT_FALSE(panel.x.log);
    // Five values from 0 to 4 in ten bins of 0.4: one in bins 0, 2, 5, 7 and 9 (the last holds 4).
    const std::vector<Bar> bars = barsOf(panel);
    ASSERT_EQ(bars.size(), 5u);
    // For example 1.1 / 0.4 = 2.75 falls in bin 2 and 3.1 / 0.4 = 7.75 in bin 7, while 4 / 0.4 =
    // 10 is held back to bin 9.
    const int bins[] = {0, 2, 5, 7, 9};
    for (std::size_t b = 0; b < 5; ++b) {
        EXPECT_NEAR(bars[b].left, 0.4 * bins[b], 1e-12);
        EXPECT_EQ(bars[b].height, 1.0);
    }
    EXPECT_EQ(itemsOf<Label>(panel)[0].anchor, Anchor::Right) << "the line is on the left";
    EXPECT_EQ(itemsOf<Label>(panel)[0].text, "F = 0.500\np = 0.8333") << "no Z";
}

TEST(PermutationsPicture, ARowPerVariableAColumnPerLevelAndTheInfiniteFStarNamed) {
    // The first test has one infinite F* beside its three finite ones. Centroid size has no family
    // test, and this gap must keep its cell, or the individual test would slip into the family
    // column.
    PermutationSet set{4, true,
                       {test("Shape", "population", "family", 3, {1, 2, 3}, 0.6, 0.1, 1),
                        test("Shape", "family", "individual", 2, {1, 2, 3, 4}, 0.6),
                        test("Shape", "individual", "residual", 9, {1, 1, 1, 1}, 0.2),
                        test("Centroid size", "population", "family", 2, {1, 2, 3, 4}, 0.6),
                        test("Centroid size", "individual", "residual", 2, {1, 2, 3, 4}, 0.6)}};
    const Figure f = permutationsFigure(set);
    EXPECT_EQ(f.columns, 3);
    ASSERT_EQ(f.panels.size(), 6u);
    const std::vector<std::string> titles{"Shape: population",         "Shape: family",
                                          "Shape: individual",         "Centroid size: population",
                                          "Centroid size: family",     "Centroid size: individual"};
    // Panels go row by row, and the cell without a test has its title like the others.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(f.panels[i].title, titles[i]);
    EXPECT_FALSE(f.panels[4].axes) << "centroid size has no family test";
    EXPECT_EQ(itemsOf<Label>(f.panels[4]).at(0).text, "not tested: no F");
    // Four equal F*: one bar of all four.
    const std::vector<Bar> equal = barsOf(f.panels[2]);
    // Equal F* leave no span to divide into bins, yet the bar must have a width. It stands about
    // ln 1 = 0, so its edges lie on either side of 0.
    ASSERT_EQ(equal.size(), 1u);
    EXPECT_EQ(equal[0].height, 4.0);
    EXPECT_LT(equal[0].left, 0.0);
    EXPECT_GT(equal[0].right, 0.0);
    EXPECT_NE(f.note.find("individuals by exchanging replicates among the individuals of their family."), std::string::npos);
    EXPECT_NE(f.note.find("Shape, population: 1 permutation leaves no variation in the family line (F* infinite, not "
                          "drawn, counted as at least F)."),
              std::string::npos)
        << f.note;

    // Painted, the cells make a grid of two rows of three.
    const std::vector<Frame> frames = layout(f, Canvas{});
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].top, frames[2].top);
    EXPECT_GT(frames[1].left, frames[0].left + frames[0].width);
    EXPECT_GT(frames[3].top, frames[0].top + frames[0].height);
    // The fourth frame starts left of the second, so it has wrapped round to the first column of
    // the next row.
    EXPECT_LT(frames[3].left, frames[1].left);
    EXPECT_GT(frames[4].left, frames[3].left + frames[3].width);
    // Painting must also cope with the cell that has no axes and only a message.
    EXPECT_FALSE(image(f, Canvas{}).isNull());
}

// The texts of an SVG picture, in the order painted, with where each starts (x, y of the baseline).
struct SvgText {
    std::string text;
    double x = 0, y = 0;
};
std::vector<SvgText> svgTexts(const std::string& svg) {
    std::vector<SvgText> out;
    // The groups capture x, y and the text. The pattern takes unsigned decimals only, and a text
    // element with nested tags or with its attributes in another order is skipped without notice.
    // Entities such as an escaped ampersand stay as they are written.
    const QRegularExpression text("<text[^>]* x=\"([0-9.]+)\" y=\"([0-9.]+)\"[^>]*\\s*>([^<]*)</text>");
    for (auto m = text.globalMatch(QString::fromStdString(svg)); m.hasNext();) {
        const auto match = m.next();
        out.push_back({match.captured(3).toStdString(), match.captured(1).toDouble(), match.captured(2).toDouble()});
    }
    return out;
}

TEST(PermutationsPicture, ALabelOfSeveralLinesStandsLineBelowLine) {
    Figure f;
    Panel panel;
    // Without axes there are no tick numbers, so the four label lines are the only texts in the
    // file.
    panel.axes = false;
    const std::pair<Anchor, const char*> anchors[] = {{Anchor::Left, "left"}, {Anchor::Right, "right"}};
    // Both labels hang on the same point and differ only in their side. The second line is the
    // longer one, which makes the alignment of the lines visible in where each starts.
    for (const auto& [anchor, name] : anchors)
        panel.items.emplace_back(std::in_place_type<Label>,
                                 Label{{0.5, 0.5}, std::string(name) + "\nwider " + name, colour::Black, 9.0, anchor, false,
                                       false, false});
    f.panels.push_back(panel);
    test_support::ScratchDir dir;
    const std::string path = dir.file("lines.svg");
    save(f, Canvas{400, 300, 96}, path);
    const std::vector<SvgText> texts = svgTexts(test_support::readBytes(path));
    ASSERT_EQ(texts.size(), 4u);
    // Texts come in pairs, one label at a time: 0 and 1 belong to the left label, 2 and 3 to the
    // right one.
    for (std::size_t l = 0; l < 4; l += 2) {
        SCOPED_TRACE(texts[l].text);
        EXPECT_GT(texts[l + 1].y, texts[l].y + 9.0) << "the second line below the first";
    }
    EXPECT_LT(texts[1].x, texts[0].x) << "left of its point: the lines end together, the wider starts first";
    EXPECT_EQ(texts[3].x, texts[2].x) << "right of its point: the lines start together";
    // The two labels keep to their own sides of the shared point.
    EXPECT_GT(texts[2].x, texts[0].x);
}

TEST(PermutationsPicture, ALogAxisNamesTheValuesThatHaveRoom) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    Figure f;
    Panel panel;
    // The limits of a log axis are given as logarithms, here of 0.05 and 20, a little over two and
    // a half powers of ten. No ticks are set, so the painter has to choose the numbers by the
    // width it has.
    panel.x.min = std::log(0.05);
    panel.x.max = std::log(20.0);
    panel.x.log = true;
    panel.y.ticks = {{0.0, "low"}, {1.0, "high"}};  // no numbers but the x axis's
    f.panels.push_back(panel);
    test_support::ScratchDir dir;
    const struct {
        int width;
        std::vector<std::string> numbers;
    } cases[] = {
        {960, {"0.05", "0.1", "0.2", "0.5", "1", "2", "5", "10", "20"}},  // 1, 2 and 5 times the powers of ten
        {200, {"0.1", "1", "10"}},                                      // the powers alone
        {140, {"0.1", "10"}},                                           // every second power
        {60, {"1"}},                                                    // one, where no two have room
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The width in the name gives each case a file of its own.
        const std::string path = dir.file("log" + std::to_string(c.width) + ".svg");
        save(f, Canvas{c.width, 400, 96}, path);
        std::vector<std::string> numbers;
        // The pattern yields no negative x, so -1 lies left of the first number wherever that is.
        double last = -1.0;
        for (const auto& [text, x, y] : svgTexts(test_support::readBytes(path))) {
            // The two words come from the y axis and would break the left-to-right order checked
            // below.
            if (text == "low" || text == "high") continue;
            numbers.push_back(text);
            EXPECT_GT(x, last) << text << " stands right of the number before it";
            last = x;
        }
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST(PermutationsPicture, WithoutATestThereIsNoPicture) {
    // Both sets are empty of tests but for different reasons, and the number of permutations, 0 or
    // 99, decides which reason is given.
    const std::vector<std::pair<PermutationSet, std::string>> cases{
        {{0, false, {}}, "the Procrustes ANOVA ran no permutations"},
        {{99, false, {}}, "the Procrustes ANOVA tested no level: none has an F (see its report's flags)"},
    };
    for (const auto& [set, problem] : cases) {
        SCOPED_TRACE(problem);
        Results results;
        results.permutations = set;
        const Drawn d = draw(results, Kind::Permutations, Options{});
        EXPECT_FALSE(d.figure);
        EXPECT_EQ(d.problem, problem);
        // The results do hold a permutation set, so the refusal is told by the problem text and
        // not by the missing flag.
        EXPECT_FALSE(d.missing);
    }
}

TEST(PermutationsPicture, AWrittenProcrustesAnovaLeavesItsTests) {
    ProcAnovaRun run;
    run.status.end = RunEnd::Completed;
    run.results.permutations = 3;
    run.results.replicates = true;
    run.results.shape.variable = ProcAnovaVariable::Shape;
    // Of three permutations one is infinite and two are listed. The infinite one and 3.0 reach the
    // observed 2.0, so p = (2 + 1) / (3 + 1) = 0.75. The empty last value stands for no Z.
    run.results.shape.tests = {{ProcAnovaTerm::Family, ProcAnovaTerm::Individual, 2.0, 3, {1.0, 3.0}, 1, 2, 0.75, {}}};
    run.results.centroidSize.variable = ProcAnovaVariable::CentroidSize;
    // No F* reaches 5.0, which gives p = (0 + 1) / (3 + 1) = 0.25, and this test does have a Z.
    run.results.centroidSize.tests = {{ProcAnovaTerm::Individual, ProcAnovaTerm::Residual, 5.0, 3, {1.0, 2.0, 4.0}, 0, 0,
                                       0.25, 1.5}};
    // The copy is made before run is moved from below, and differs from it in its end status
    // alone.
    ProcAnovaRun unwritten = run;
    unwritten.status.end = RunEnd::NotWritten;

    Results results;
    // The unwritten run comes first, while results is still empty; after the completed run a kept
    // set would prove nothing.
    results.take(std::move(unwritten));
    EXPECT_FALSE(results.permutations) << "a run whose report is not in place is not kept";
    results.take(std::move(run));
    ASSERT_TRUE(results.permutations);
    const PermutationSet& set = *results.permutations;
    EXPECT_EQ(set.permutations, 3);
    EXPECT_TRUE(set.replicates);
    // The tests of both variables end up in one list, shape before centroid size.
    ASSERT_EQ(set.tests.size(), 2u);
    const NullDistribution& shape = set.tests[0];
    EXPECT_EQ(shape.variable, "Shape");
    EXPECT_EQ(shape.term, "family");
    EXPECT_EQ(shape.against, "individual");
    EXPECT_EQ(shape.observed, 2.0);
    EXPECT_EQ(shape.nullF, (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(shape.unbounded, 1);
    EXPECT_EQ(shape.p, 0.75);
    // A Z that was not computed stays empty on the way through and does not turn into 0.
    EXPECT_FALSE(shape.Z);
    EXPECT_EQ(set.tests[1].variable, "Centroid size");
    EXPECT_EQ(set.tests[1].term, "individual");
    EXPECT_EQ(set.tests[1].Z, 1.5);
    // The set taken from a run is enough for draw to make the figure, with no other analysis in
    // the results.
    EXPECT_TRUE(draw(results, Kind::Permutations, Options{}).figure);
}

}  // namespace
}  // namespace kervano::plots::test
