// The report and the CSV as written: every flagged estimate beside its truncated or bent value,
// the counts each estimate rests on, a seeded bootstrap, and the stops with their messages.
// Figures are checked against the nested ANOVA run on the same values, and the bent G against
// the eigenvalues of the G in the CSV, worked out here for 2 x 2 matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "tests/multivariate/marker_simulation.h"
#include "tests/multivariate/multivariate_test_support.h"
#include "platform/number_text.h"

namespace kervano {
namespace {

using testing::datasetOf;
using testing::Values;

struct Written {
    bool ok = false;
    std::string report;
    std::vector<std::vector<std::string>> csv;  // rows of fields
    std::vector<RecordedBox> boxes;
};

Written run(const T_MetaPhenoPop& d, GMatrixOptions options = {}) {
    testing::ScratchDir dir;
    RecordingUi ui;
    FixedSystem system(dir.folder(), dir.path());
    ScopedServices guard(&ui, &system);
    Written w;
    w.ok = GMatrixAnalysis(dir.file("g.txt"), dir.file("g.csv"), d, options, dir.path());
    w.boxes = ui.boxes;
    if (!w.ok) return w;
    w.report = testing::readBytes(dir.file("g.txt"));
    std::istringstream in(testing::readBytes(dir.file("g.csv")));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        w.csv.push_back(fields);
    }
    return w;
}

// Prose is wrapped with continuation lines two spaces in; the checks read it joined again.
bool has(std::string text, const std::string& part) {
    for (std::size_t at = text.find("\r\n  "); at != std::string::npos; at = text.find("\r\n  ", at)) text.replace(at, 4, " ");
    return text.find(part) != std::string::npos;
}

// The CSV value of section/population/method/row/column.
double csvValue(const Written& w, const std::string& section, const std::string& scope, const std::string& method,
                const std::string& row, const std::string& column) {
    for (const auto& f : w.csv)
        if (f.size() == 10 && f[0] == section && f[1] == scope && f[2] == method && f[3] == row && f[4] == column)
            return std::stod(f[5]);
    throw std::runtime_error("no CSV row " + section + "," + scope + "," + method + "," + row + "," + column);
}

T_PopulationAnova populationAnova(const T_MetaPhenoPop& d, i16 position, T_MetaPopAnova& meta) {
    testing::ScratchDir dir;
    RecordingUi ui;
    ScopedServices guard(&ui, nullptr);
    T_PopulationAnova pop;
    if (!CalculateNestedAnova(dir.file("a.txt"), d, pop, meta, "half", position)) throw std::runtime_error("no ANOVA");
    return pop;
}

std::string fixed4(double x) { return formatNumber(x, "##0.0000"); }

// Little family variation: negative among-family components, a G that is not positive
// semi-definite; two populations of unequal families.
const std::vector<std::vector<int>> kSizes{{4, 6, 3, 5}, {5, 2, 4}};

TEST(GMatrixReport, NegativeComponentsAreFlaggedBesideTheirTruncatedValues) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    const T_MetaPhenoPop d = datasetOf(testing::structuredValues(kSizes, {1, 1}, {0.05, 0.05}, {1, 1}, 4, 0.0));
    T_MetaPopAnova meta;
    populationAnova(d, 1, meta);
    ASSERT_LT(meta.VAmongFam, 0.0) << "the case needs a negative pooled among-family variance of V1";
    const double h2 = 4 * meta.VAmongFam / (meta.VAmongFam + meta.VWithin);
    const Written w = run(d);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(has(w.report, "\r\nV1\t" + fixed4(h2) + "\t0.0000\t")) << "the raw h2 beside 0";
    EXPECT_TRUE(has(w.report, "all populations: the among-family variance of V1 is negative ("));
    EXPECT_TRUE(has(w.report, "h2 " + fixed4(h2) + " is shown beside 0"));
    // The CSV holds both, and its bent G has the eigenvalues of G with the negative ones at 0.
    EXPECT_NEAR(csvValue(w, "h2", "all", "moment", "V1", ""), h2, 1e-12);
    EXPECT_EQ(csvValue(w, "h2", "all", "truncated", "V1", ""), 0.0);
    const auto eigen2 = [&](const std::string& method) {
        const double a = csvValue(w, "G", "all", method, "V1", "V1"), b = csvValue(w, "G", "all", method, "V1", "V2"),
                     c = csvValue(w, "G", "all", method, "V2", "V2");
        const double mid = (a + c) / 2, r = std::sqrt((a - c) * (a - c) / 4 + b * b);
        return std::pair{mid + r, mid - r};
    };
    const auto [big, small] = eigen2("moment");
    ASSERT_LT(small, 0.0) << "the case needs a G that is not positive semi-definite";
    EXPECT_TRUE(has(w.report, "all populations: G is not positive semi-definite (" + std::to_string((big < 0) + 1) +
                                  " of 2 eigenvalues below 0, the smallest " + formatNumber(small, "Scientific")));
    EXPECT_TRUE(has(w.report, "\r\nG bent to the nearest positive semi-definite matrix\r\n"));
    const auto [bentBig, bentSmall] = eigen2("bent");
    EXPECT_NEAR(bentBig, std::max(big, 0.0), 1e-12 * std::fabs(big) + 1e-15);
    EXPECT_NEAR(bentSmall, 0.0, 1e-12 * std::fabs(big) + 1e-15);
}

TEST(GMatrixReport, HeritabilitiesAboveOneAreFlaggedBesideOne) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    const T_MetaPhenoPop d = datasetOf(testing::structuredValues(kSizes, {0, 0}, {2, 0.3}, {1, 1}, 6, 0.0));
    T_MetaPopAnova meta;
    const T_PopulationAnova pops = populationAnova(d, 1, meta);
    ASSERT_GT(pops.Heritability[0], 1.0);
    const Written w = run(d);
    ASSERT_TRUE(w.ok);
    // Population 0.1's table row, and the flag naming it.
    EXPECT_TRUE(has(w.report, "\r\nV1\t" + fixed4(pops.Heritability[0]) + "\t1.0000\t"));
    EXPECT_TRUE(has(w.report, "population 0.1: h2 of V1 is above 1 (" + fixed4(pops.Heritability[0]) + "), shown beside 1"));
    EXPECT_EQ(csvValue(w, "h2", "0.1", "truncated", "V1", ""), 1.0);
}

TEST(GMatrixReport, SaysWhatEachEstimateRestsOn) {
    const T_MetaPhenoPop d = datasetOf(testing::structuredValues(kSizes, {1, 1}, {1, 1}, {1, 1}, 8));
    GMatrixOptions o;
    o.bootstrap = 50;
    o.seed = 9;
    o.intervals = mv::IntervalMethod::Family;
    const Written w = run(d, o);
    ASSERT_TRUE(w.ok);
    for (const char* line : {"\r\nData: 2 populations, 7 families, 29 individuals\r\n",
                             "\r\nPopulation 0.1: 4 families, 18 individuals\r\n", "\r\nPopulation 0.2: 3 families, 11 individuals\r\n",
                             "\r\n[All populations: 2 populations, 7 families, 29 individuals]\r\n",
                             "\r\n[Population 0.2: 3 families, 11 individuals]\r\n",
                             "[Divergence among populations: D rests on 2 populations (1 degrees of freedom)]",
                             "Bootstrap: 50 resamples of the families within each population, seed 9:"})
        EXPECT_TRUE(has(w.report, line)) << line;
    // The default intervals name their method and the fit they simulate from, and with 4 and 3
    // families a population say beside every interval that they cannot be relied on.
    o.intervals = mv::IntervalMethod::Parametric;
    const Written p = run(d, o);
    ASSERT_TRUE(p.ok);
    for (const char* line : {"\r\nBootstrap: parametric, 50 datasets of this design simulated from the REML fit of the values "
                             "together, seed 9, the population effects drawn anew from the fitted D",
                             "\r\nIntervals: unreliable, population 0.1 has 4 families, population 0.2 has 3 families (fewer than 10 "
                             "families a population make every interval unreliable)\r\n",
                             "\r\n- intervals: population 0.1 has 4 families, population 0.2 has 3 families",
                             "\r\nvalue\th2\ttruncated\tF families\t95% interval (unreliable)\th2 REML\tSE\tflags\r\n"})
        EXPECT_TRUE(has(p.report, line)) << line;
    EXPECT_EQ(csvValue(p, "intervals", "all", "parametric", "resamples", ""), 50);
    EXPECT_EQ(csvValue(w, "counts", "0.1", "", "families", ""), 4);
    EXPECT_EQ(csvValue(w, "counts", "all", "", "individuals", ""), 29);
    // Every CSV row has its ten fields, and its value is a number.
    ASSERT_GT(w.csv.size(), 1u);
    EXPECT_EQ(w.csv.front(), (std::vector<std::string>{"section", "population", "method", "row", "column", "value", "se",
                                                       "lower", "upper", "flag"}));
    for (std::size_t i = 1; i < w.csv.size(); ++i) {
        ASSERT_EQ(w.csv[i].size(), 10u) << i;
        EXPECT_NO_THROW(std::stod(w.csv[i][5])) << i;
    }
}

TEST(GMatrixReport, EstimatesOnTooFewDegreesOfFreedomAreFlagged) {
    // Per population 3 families of 2: 3 within-family and 2 among-family degrees of freedom for
    // 4 values; pooled, 6 and 4.
    const T_MetaPhenoPop d =
        datasetOf(testing::structuredValues(testing::balancedSizes(2, 3, 2), {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, 5));
    GMatrixOptions o;
    o.bootstrap = 0;
    const Written w = run(d, o);
    ASSERT_TRUE(w.ok);
    for (const char* scope : {"population 0.1", "population 0.2"}) {
        EXPECT_TRUE(has(w.report, std::string(scope) +
                                      ": 3 within-family degrees of freedom for 4 values: the within-family covariance is singular"));
        EXPECT_TRUE(has(w.report, std::string(scope) +
                                      ": 2 among-family degrees of freedom for 4 values: the among-family covariance has rank 2 at most"));
    }
    EXPECT_FALSE(has(w.report, "all populations: 6 within-family"));
    EXPECT_FALSE(has(w.report, "all populations: 4 among-family"));
}

TEST(GMatrixReport, TheBootstrapIsSeeded) {
    const T_MetaPhenoPop d = datasetOf(testing::structuredValues(kSizes, {1, 1}, {1, 1}, {1, 1}, 8));
    GMatrixOptions o;
    o.bootstrap = 40;
    o.seed = 3;
    const Written a = run(d, o), b = run(d, o);
    o.seed = 4;
    const Written c = run(d, o);
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_EQ(a.report, b.report);
    EXPECT_NE(a.report, c.report);
    o.bootstrap = 0;
    const Written none = run(d, o);
    EXPECT_TRUE(has(none.report, "\r\nBootstrap: none\r\n"));
    EXPECT_TRUE(has(none.report, "\r\nvalue\th2\ttruncated\tF families\t95% interval\t"));
    EXPECT_FALSE(has(none.report, "95% interval\t-\t"));
}

TEST(GMatrixReport, StopsShowTheirMessagesAndWriteNothing) {
    const Values ok = testing::structuredValues(kSizes, {1, 1}, {1, 1}, {1, 1}, 8);
    Values oneFamily = ok;
    oneFamily[1].resize(1);
    Values constant = ok;
    for (auto& pop : constant)
        for (auto& fam : pop)
            for (auto& ind : fam) ind.push_back(7.0);
    Values collinear = ok;
    for (auto& pop : collinear)
        for (auto& fam : pop)
            for (auto& ind : fam) ind.push_back(ind[0] + 2 * ind[1]);
    struct Case {
        const char* name;
        T_MetaPhenoPop data;
        std::vector<int> columns;
        RecordedBox box;
    };
    const std::vector<Case> cases{
        {"a population of one family", datasetOf(oneFamily), {}, {kOneFamilyWarning, 48, kGeneticsTitle}},
        {"a value that does not vary", datasetOf(constant), {3}, {"None of the values analysed varies", 48, kGeneticsTitle}},
        {"collinear values", datasetOf(collinear), {},
         {"The values analysed are collinear within families (3 values, 22 within-family degrees of freedom): analyse "
          "fewer values",
          48, kGeneticsTitle}},
        {"a missing value", datasetOf(ok), {1, 4},
         {"Individual 0.1.1.1 has 2 values: value 4 cannot be analysed", 48, kGeneticsTitle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GMatrixOptions o;
        o.columns = c.columns;
        const Written w = run(c.data, o);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.boxes, std::vector<RecordedBox>{c.box});
    }
    // A constant value among varying ones is left out, and the report says so.
    GMatrixOptions o;
    o.bootstrap = 0;
    const Written w = run(datasetOf(constant), o);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(has(w.report, "\r\nAnalysed: values 1-2 (2); Vn names value n\r\nLeft out: values 3: they do not vary\r\n"));
}

TEST(GMatrixReport, LogLikelihoodsCarryEveryDigit) {
    const T_MetaPhenoPop d = datasetOf(testing::structuredValues(kSizes, {1, 1}, {1, 1}, {1, 1}, 8));
    GMatrixOptions o;
    o.bootstrap = 0;
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        ScopedDecimalSeparator guard(separator);
        const Written w = run(d, o);
        ASSERT_TRUE(w.ok);
        // The joint fit's value in the CSV is the one computed from its estimates, and the report
        // shows it with every digit, in the user's decimal separator.
        const double together = csvValue(w, "log_likelihood", "all", "reml_together", "", "");
        const mv::NestedScores scores = testing::scoresOf(d, {1, 2});
        const mv::RemlFit fit = mv::fitReml(scores, true);
        EXPECT_EQ(together, fit.logLikelihood);
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, together).ptr;
        std::string shown(text, end);
        std::replace(shown.begin(), shown.end(), '.', separator);
        EXPECT_GE(shown.size(), 14u);
        EXPECT_TRUE(has(w.report, "REML log-likelihood = " + shown + "\r\n")) << shown;
        EXPECT_EQ(csvValue(w, "log_likelihood", "all", "reml", "V1", ""), mv::fitReml(mv::subset(scores, {0}), true).logLikelihood);
    }
}

TEST(GMatrixReport, ShapeScoresWithoutRealVarianceAreLeftOut) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // Score 3 holds about 1e-4 of the variance, score 4 none: both are left out of shape scores,
    // and only the constant one of phenotype values, whose units differ.
    Values v = testing::structuredValues(kSizes, {1, 1}, {1, 1}, {1, 1}, 8);
    testing::Deviates z(4);
    for (auto& pop : v)
        for (auto& fam : pop)
            for (auto& ind : fam) {
                ind.push_back(0.01 * z.normal());
                ind.push_back(0.0);
            }
    GMatrixOptions o;
    o.bootstrap = 0;
    const Written shape = run(datasetOf(v, kScoreDatasetType), o);
    ASSERT_TRUE(shape.ok);
    EXPECT_TRUE(has(shape.report, "\r\nAnalysed: scores 1-2 (2); RWn names value n\r\nLeft out: scores 4: they do not vary\r\n"
                                  "Left out: scores 3: each holds less than 0.1% of the total variance of the scores asked for (a "
                                  "relative threshold of 1.00E-03)"));
    EXPECT_EQ(csvValue(shape, "left_out", "all", "", "RW3", ""), 3);
    EXPECT_THROW(csvValue(shape, "G", "all", "moment", "RW3", "RW3"), std::runtime_error);
    const Written values = run(datasetOf(v), o);
    ASSERT_TRUE(values.ok);
    EXPECT_TRUE(has(values.report, "\r\nAnalysed: values 1-3 (3); Vn names value n\r\nLeft out: values 4: they do not vary\r\n"));
}

// Six values, family effects in the first only, six families a population: the bent G of each
// population varies in fewer directions than the three leading eigenvectors asked for by
// default, and the common subspace takes only those every G varies in, the count its bent
// eigenvalues in the CSV give, saying which population limited it.
TEST(GMatrixReport, TheCommonSubspaceHoldsOnlyDirectionsEveryGVariesIn) {
    const T_MetaPhenoPop d = datasetOf(testing::structuredValues(testing::balancedSizes(3, 6, 4), {1, 1, 1, 1, 1, 1},
                                                                 {0.8, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 5));
    GMatrixOptions o;
    o.bootstrap = 0;
    o.compareG = true;
    o.skewers = 50;
    o.permutations = 0;
    const Written w = run(d, o);
    ASSERT_TRUE(w.ok);
    int k = 3;
    std::string limiting;
    for (const char* population : {"0.1", "0.2", "0.3"}) {
        int varies = 0;
        for (int axis = 1; axis <= 6; ++axis) varies += csvValue(w, "G_eigenvalue", population, "bent", std::to_string(axis), "") > 0.0;
        if (varies < k) {
            k = varies;
            limiting = population;
        }
    }
    ASSERT_GE(k, 1);
    ASSERT_FALSE(limiting.empty()) << "the case needs a G that varies in fewer than 3 directions";
    EXPECT_TRUE(has(w.report, "A the " + std::to_string(k) + " leading eigenvectors of each G (not 3: the bent G of population " +
                                  limiting + " varies in only " + std::to_string(k) + (k == 1 ? " direction)" : " directions)")))
        << w.report;
    // Each population's subspace holds k of H's directions: its eigenvalues sum to 3 k.
    double sum = 0.0;
    for (int direction = 1; direction <= 6; ++direction) sum += csvValue(w, "common_subspace", "all", "bent", std::to_string(direction), "");
    EXPECT_NEAR(sum, 3.0 * k, 1e-12);
}

// The comparison of G, the response to selection, evolvability and QST against FST, as the CSV
// gives them, against G and QST of the same CSV: dz = G beta of the G bent (here positive
// semi-definite as estimated), tr(G) / p, QST - FST, and FST from the markers.
TEST(GMatrixReport, EvolutionSectionsAgreeWithTheirGAndQst) {
    const T_MetaPhenoPop d = datasetOf(testing::structuredValues(testing::balancedSizes(4, 12, 5), {1, 0.5}, {0.6, 0.5}, {1, 1}, 31));
    GMatrixOptions o;
    o.bootstrap = 0;
    o.compareG = true;
    o.skewers = 300;
    o.permutations = 99;
    o.selectionGradient = {1.0, -0.5};
    o.markers = testing::neutralMarkers(4, 20, 40, 0.1, 8);
    o.simulations = 199;
    const Written w = run(d, o);
    ASSERT_TRUE(w.ok);
    const auto g = [&](const char* a, const char* b) { return csvValue(w, "G", "all", "moment", a, b); };
    ASSERT_GT(g("V1", "V1") * g("V2", "V2") - g("V1", "V2") * g("V1", "V2"), 0.0) << "the case needs a positive definite G";
    EXPECT_NEAR(csvValue(w, "selection_response", "all", "bent", "V1", ""), g("V1", "V1") - 0.5 * g("V1", "V2"), 1e-12);
    EXPECT_NEAR(csvValue(w, "selection_response", "all", "bent", "V2", ""), g("V2", "V1") - 0.5 * g("V2", "V2"), 1e-12);
    EXPECT_NEAR(csvValue(w, "selection_evolvability", "all", "bent", "e", ""),
                (g("V1", "V1") - g("V1", "V2") + 0.25 * g("V2", "V2")) / 1.25, 1e-12);
    EXPECT_NEAR(csvValue(w, "evolvability", "all", "bent", "trace_over_p", ""), (g("V1", "V1") + g("V2", "V2")) / 2, 1e-15);
    double fst = 0;
    ASSERT_TRUE(mv::weirCockerhamFst(*o.markers, fst));
    EXPECT_EQ(csvValue(w, "fst", "all", "weir_cockerham", "", ""), fst);
    EXPECT_NEAR(csvValue(w, "qst_fst", "all", "moment", "V1", "difference"), csvValue(w, "QST", "all", "moment", "V1", "") - fst, 1e-15);
    const double p = csvValue(w, "qst_fst_p", "all", "moment", "V1", "two_sided");
    EXPECT_GT(p, 0.0);
    EXPECT_LE(p, 1.0);
    for (const char* pair : {"0.1", "0.2", "0.3"}) {
        SCOPED_TRACE(pair);
        const double rs = csvValue(w, "random_skewers", "all", "bent", pair, "0.4");
        EXPECT_GE(rs, -1.0);
        EXPECT_LE(rs, 1.0);
        EXPECT_GE(csvValue(w, "random_skewers_p", "all", "bent", pair, "0.4"), 0.01);
    }
    // H of four populations' one-dimensional subspaces: eigenvalues summing to 4.
    EXPECT_NEAR(csvValue(w, "common_subspace", "all", "bent", "1", "") + csvValue(w, "common_subspace", "all", "bent", "2", ""), 4.0,
                1e-12);
    for (const char* line : {"\r\n[Evolvability: means over 1000 random unit directions b of the bent G (Hansen & Houle 2008)]\r\n",
                             "\r\n[G compared among populations: the bent G of each]\r\n",
                             "\r\n[Response to selection: dz = G beta, G the bent G of all populations (Lande 1979)]\r\n",
                             "\r\n[QST against FST]\r\n", "Each value (Whitlock & Guillaume 2009)",
                             "All values together (Martin, Chapuis & Goudet 2008)"})
        EXPECT_TRUE(has(w.report, line)) << line;
    // A gradient of another length is refused.
    o.selectionGradient = {1.0};
    const Written refused = run(d, o);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.boxes, (std::vector<RecordedBox>{{"The selection gradient has 1 value for the 2 values analysed", 48, kGeneticsTitle}}));
}

TEST(GMatrixColumns, ListsAsUsersTypeThem) {
    const struct {
        const char* text;
        std::optional<std::vector<int>> columns;
    } cases[] = {
        {"3", std::vector<int>{3}},
        {"1-5", std::vector<int>{1, 2, 3, 4, 5}},
        {" 1 , 3, 7-9 ", std::vector<int>{1, 3, 7, 8, 9}},
        {"9-10", std::vector<int>{9, 10}},
        {"0", std::nullopt},
        {"11", std::nullopt},
        {"5-3", std::nullopt},
        {"1,1", std::nullopt},
        {"1-3,2", std::nullopt},
        {"", std::nullopt},
        {"1,", std::nullopt},
        {"a", std::nullopt},
        {"1.5", std::nullopt},
        {"-2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseColumns(c.text, 10), c.columns);
    }
    EXPECT_EQ(columnsText({1, 2, 3, 5, 7, 8}), "1-3,5,7-8");
    EXPECT_EQ(columnsText({4}), "4");
}

}  // namespace
}  // namespace kervano
