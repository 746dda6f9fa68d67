// The analysis end to end: how specimens join the pedigree, the fixed effects, the bound of V_A
// and its test, and the report, the CSV and their files.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>

#include "animal_test_support.h"
#include "platform/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using namespace testing;

struct Quiet {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices services{&ui, &system};
};

// The small pedigree's specimens, one score: the breeding values of smallPedigree's animals
// plus noise, in populations 1 and 2, with a second value that is a covariate.
T_MetaPhenoPop smallDataset(double genetic, std::uint64_t seed, double covariateScale = 1.0) {
    // The animals are handled in o's order, parents first. A[i][j] and u[i] below refer to a
    // position in that order, not to an index in the pedigree.
    const Pedigree p = parsedPedigree(pedigreeText(smallPedigree()));
    const Ordered o = ordered(p);
    Deviates z(seed);
    Eigen::VectorXd u(p.animals());
    for (Eigen::Index i = 0; i < u.size(); ++i) u[i] = z.normal();
    // With A = LL' and u independent standard deviates, sqrt(genetic) L u has covariance genetic
    // times A, which is what the model assumes of breeding values. genetic is thus the simulated
    // V_A, and at 0 the values have no genetic part.
    const Eigen::MatrixXd lower = o.A.llt().matrixL();
    const Eigen::VectorXd a = std::sqrt(genetic) * (lower * u);
    T_MetaPhenoPop d;
    d.Key = "0";
    for (int k = 0; k < p.animals(); ++k) {
        // a is indexed by position k while ids is indexed by pedigree number, so o.animal
        // translates between them. Using k for both would give specimens the breeding values of
        // other animals.
        const int animal = o.animal[static_cast<std::size_t>(k)];
        const std::string& id = p.ids[static_cast<std::size_t>(animal)];
        // Founders such as F1 are in the pedigree without being specimens. They have drawn a
        // breeding value, which their offspring share through A, but get no record; 30 of the 36
        // animals do.
        if (!canonicalKey(id)) continue;
        const std::string pop = "0." + id.substr(0, 1), fam = "0." + id.substr(0, id.rfind('.'));
        // Population and family are looked up and appended when new, so that each key occurs once.
        // insert returns a fresh iterator, as the old ones may be invalid after the vector has
        // grown.
        auto it = std::find_if(d.PhenoPop.begin(), d.PhenoPop.end(), [&](const T_PhenoPop& x) { return x.Key == pop; });
        if (it == d.PhenoPop.end()) it = d.PhenoPop.insert(d.PhenoPop.end(), T_PhenoPop{pop, {}});
        auto f = std::find_if(it->PhenoFam.begin(), it->PhenoFam.end(), [&](const T_PhenoFam& x) { return x.Key == fam; });
        if (f == it->PhenoFam.end()) f = it->PhenoFam.insert(it->PhenoFam.end(), T_PhenoFam{fam, {}});
        const double covariate = 3.0 + z.normal();
        // The score is built from the unscaled covariate; covariateScale touches only the stored
        // second value. Calls with one seed and two scales therefore give identical scores and
        // differ in the covariate's unit alone.
        f->PhenoIndiv.push_back({"0." + id, {{a[k] + z.normal() + 0.5 * covariate}, {covariate * covariateScale}}});
    }
    return d;
}

TEST(AnimalAnalysis, SpecimensJoinByKeyWithOrWithoutTheirDataset) {
    Quiet quiet;
    const T_MetaPhenoPop d = smallDataset(4.0, 4);
    std::vector<Row> rows = smallPedigree();
    // Half the keys written with their dataset; one specimen (2.6.2) left out of the pedigree.
    for (std::size_t i = 0; i < rows.size(); i += 2)
        if (canonicalKey(rows[i].id)) rows[i].id = "0." + rows[i].id;
    for (Row& r : rows)
        for (std::string* parent : {&r.sire, &r.dam})
            if (canonicalKey(*parent))
                for (std::size_t i = 0; i < rows.size(); i += 2)
                    if (rows[i].id == "0." + *parent) *parent = rows[i].id;
    // 2.6.2 is at index 29, an odd one, so the loop above left it without the prefix and it is
    // found under this spelling. If rows are added or moved, check that this still holds.
    rows.erase(std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.id == "2.6.2"; }));
    AnimalOptions options;
    options.columns = {1};
    std::string why;
    const auto full = fitAnimalModel(d, parsedPedigree(pedigreeText(smallPedigree())), options, why);
    ASSERT_TRUE(full) << why;
    const auto r = fitAnimalModel(d, parsedPedigree(pedigreeText(rows)), options, why);
    ASSERT_TRUE(r) << why;
    EXPECT_EQ(full->outsidePedigree, 0);
    // The specimen without a row keeps its record: the count stays at 30, and the animals stay at
    // 36, being 35 from the pedigree and one added for 2.6.2.
    EXPECT_EQ(r->outsidePedigree, 1);
    EXPECT_EQ(r->records, 30);
    EXPECT_EQ(r->pedigree.animals, full->pedigree.animals);
    // 2.6.2 had no offspring: as an animal of unknown parents it only loses its relatives.
    EXPECT_EQ(r->pedigree.founders, full->pedigree.founders + 1);
    // The next check needs V_A above 0. At V_A = 0 the relationships drop out of the likelihood,
    // and both pedigrees would give the same value.
    ASSERT_FALSE(full->alone[0].atBound);
    EXPECT_NE(r->alone[0].logLik, full->alone[0].logLik);
}

TEST(AnimalAnalysis, SpecimenIdsNameThePedigreesAnimals) {
    Quiet quiet;
    const T_MetaPhenoPop d = smallDataset(1.0, 5);
    // The same pedigree with every key replaced by a name, and the names mapped back.
    std::vector<Row> rows = smallPedigree();
    std::string ids = "key,id\n";
    // Only specimen keys are renamed. Founders and the codes for an unknown parent (0, NA, empty)
    // pass through, so the pedigree keeps its structure.
    const auto name = [](const std::string& id) { return canonicalKey(id) ? "animal-" + id : id; };
    for (Row& r : rows) {
        // Population 1 is written with the dataset's key and population 2 without, so both
        // spellings are tried in the id file. The line is added before the row is renamed, while
        // r.id is still the key.
        if (canonicalKey(r.id)) ids += (r.id[0] == '1' ? "0." : "") + r.id + "," + name(r.id) + "\n";
        r = {name(r.id), name(r.sire), name(r.dam)};
    }
    // No specimen has the key 9.9.9. The line must not stop the fit, only be counted in
    // idsUnmatched.
    ids += "9.9.9,nobody\n";
    std::string why;
    const std::optional<SpecimenIds> map = specimenIdsFromText(ids, "ids.csv", why);
    ASSERT_TRUE(map) << why;
    AnimalOptions options;
    options.ids = map;
    const auto byName = fitAnimalModel(d, parsedPedigree(pedigreeText(rows)), options, why);
    ASSERT_TRUE(byName) << why;
    const auto byKey = fitAnimalModel(d, parsedPedigree(pedigreeText(smallPedigree())), AnimalOptions{}, why);
    ASSERT_TRUE(byKey) << why;
    EXPECT_EQ(byName->outsidePedigree, 0);
    EXPECT_EQ(byName->idsUnmatched, 1);
    EXPECT_EQ(byName->idsFile, "ids.csv");
    // Renaming must leave the order and content of the equations alone, so the two fits are
    // compared to within a few units in the last place and not to a loose tolerance.
    EXPECT_DOUBLE_EQ(byName->alone[0].logLik, byKey->alone[0].logLik);
    EXPECT_DOUBLE_EQ(byName->alone[0].va, byKey->alone[0].va);
}

TEST(AnimalAnalysis, RefusesWhatCannotBeJoinedOrFitted) {
    Quiet quiet;
    const T_MetaPhenoPop d = smallDataset(1.0, 5);
    std::vector<Row> twice = smallPedigree();
    twice.push_back({"0.1.1.2", "0", "0"});
    struct Case {
        const char* name;
        std::string pedigree;
        std::optional<std::string> ids;
        std::vector<int> columns, covariates;
        std::string why;
    };
    // Empty columns and covariates leave the options at their defaults, and nullopt means no id
    // file. The messages are compared in full, so a change of wording or of the rows in
    // smallPedigree has to be followed here.
    const std::vector<Case> cases = {
        {"one specimen twice in the pedigree", pedigreeText(twice), std::nullopt, {}, {},
         "ped.csv, line 36: 0.1.1.2 is the specimen 0.1.1.2 again (line 3 names it 1.1.2)"},
        {"no specimen in the pedigree", "id,sire,dam\na,b,c\n", std::nullopt, {}, {},
         "No individual of the dataset is in the pedigree ped.csv: its ids must be the specimens' keys, such as 1.2.3, or be "
         "named by a key,id file"},
        {"one specimen named twice", pedigreeText(smallPedigree()), "key,id\n1.1.1,a\n0.1.1.1,b\n", {}, {},
         "ids.csv, line 3: the specimen 0.1.1.1 is named again (first on line 2)"},
        {"ids that name no pedigree animal", pedigreeText(smallPedigree()), "key,id\n1.1.1,a\n", {}, {},
         "No individual of the dataset is in the pedigree ped.csv: no id of ids.csv that names one of its specimens is a "
         "pedigree id"},
        {"a score that is a covariate", pedigreeText(smallPedigree()), std::nullopt, {1, 2}, {2},
         "Value 2 is asked for as a score and as a covariate"},
        {"a value the dataset lacks", pedigreeText(smallPedigree()), std::nullopt, {3}, {},
         "Value 3 is not a value of the dataset (1 to 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimalOptions options;
        options.columns = c.columns;
        options.covariates = c.covariates;
        std::string why;
        // The id texts parse without complaint, even the one naming a specimen twice. Their faults
        // show only when fitAnimalModel joins them to the dataset, which is why the refusal is
        // expected from that call.
        if (c.ids) options.ids = *specimenIdsFromText(*c.ids, "ids.csv", why);
        EXPECT_FALSE(fitAnimalModel(d, parsedPedigree(c.pedigree), options, why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(AnimalAnalysis, CovariatesChangeTheCriterionByTheirUnitsAndAliasedOnesAreLeftOut) {
    Quiet quiet;
    const Pedigree p = parsedPedigree(pedigreeText(smallPedigree()));
    AnimalOptions options;
    options.columns = {1};
    options.covariates = {2};
    std::string why;
    const auto metres = fitAnimalModel(smallDataset(1.0, 5, 1.0), p, options, why);
    const auto centimetres = fitAnimalModel(smallDataset(1.0, 5, 100.0), p, options, why);
    ASSERT_TRUE(metres && centimetres) << why;
    // Population 0.1 has no column of its own: it is the level the mean stands for, and the effect
    // of 0.2 is the difference from it.
    EXPECT_EQ(metres->fixedEffects, (std::vector<std::string>{"mean", "population 0.2", "covariate V2"}));
    // The same fit; log|X'V^-1X| grows by 2 log 100 when the covariate's column shrinks 100-fold.
    EXPECT_NEAR(centimetres->alone[0].va, metres->alone[0].va, 1e-7);
    // The column in centimetres is 100 times the one in metres, which multiplies the determinant
    // by 100 squared. The log-likelihood takes -1/2 of its logarithm, so it falls by log 100,
    // about 4.605, while the variances stay the same.
    EXPECT_NEAR(centimetres->alone[0].logLik, metres->alone[0].logLik - std::log(100.0), 1e-8);
    // A covariate that is the population indicator is aliased with it.
    T_MetaPhenoPop d = smallDataset(1.0, 5);
    // With 2 in population 0.1 and 7 in 0.2, the covariate equals 2 times the mean column plus 5
    // times the indicator of 0.2. It adds nothing to the space of X, and as the later column it is
    // the one left out.
    for (T_PhenoPop& pop : d.PhenoPop)
        for (T_PhenoFam& fam : pop.PhenoFam)
            for (T_PhenoIndiv2& ind : fam.PhenoIndiv) ind.Phenotypes[1].Value = pop.Key == "0.2" ? 7.0 : 2.0;
    const auto aliased = fitAnimalModel(d, p, options, why);
    ASSERT_TRUE(aliased) << why;
    EXPECT_EQ(aliased->fixedEffects, (std::vector<std::string>{"mean", "population 0.2"}));
    EXPECT_EQ(aliased->aliased, (std::vector<std::string>{"covariate V2"}));
}

TEST(AnimalAnalysis, NoGeneticVarianceLeavesVAAtItsBound) {
    Quiet quiet;
    // Values without any genetic part: the likelihood is highest at V_A = 0.
    T_MetaPhenoPop d = smallDataset(0.0, 21);
    const Pedigree p = parsedPedigree(pedigreeText(smallPedigree()));
    AnimalOptions options;
    options.columns = {1};
    std::string why;
    const auto r = fitAnimalModel(d, p, options, why);
    ASSERT_TRUE(r) << why;
    const AnimalScoreFit& a = r->alone[0];
    ASSERT_TRUE(a.converged);
    ASSERT_TRUE(a.atBound);
    // These are exact comparisons on purpose: at the bound the estimate is set to 0 and the ratio
    // and p-value follow from it, with no rounding left over.
    EXPECT_EQ(a.va, 0.0);
    EXPECT_EQ(a.lr, 0.0);
    EXPECT_EQ(a.pValue, 1.0);
    EXPECT_EQ(a.logLik, a.logLikNull);
    // The dense criterion at V_A = 0: the same likelihood, flat in V_E, falling in V_A.
    const Ordered o = ordered(p);
    // The model is rebuilt by hand: Y has the scores, X the mean and the indicator of population
    // 0.2, and Z one 1 per record in the column of its animal. V2 is not in X because the options
    // name no covariate.
    Eigen::MatrixXd Y(r->records, 1), X = Eigen::MatrixXd::Zero(r->records, 2), Z = Eigen::MatrixXd::Zero(r->records, p.animals());
    int k = 0;
    for (const T_PhenoPop& pop : d.PhenoPop)
        for (const T_PhenoFam& fam : pop.PhenoFam)
            for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                Y(k, 0) = ind.Phenotypes[0].Value;
                X(k, 0) = 1.0;
                X(k, 1) = pop.Key == "0.2";
                // The column is the animal's position and not its pedigree index, since o.A has
                // its rows in that order; Z A Z' would otherwise pair records with the wrong
                // relationships.
                for (int i = 0; i < p.animals(); ++i)
                    if ("0." + p.ids[static_cast<std::size_t>(i)] == ind.Key) Z(k, o.position[static_cast<std::size_t>(i)]) = 1.0;
                ++k;
            }
    // G is the 1 by 1 zero matrix and R the fitted V_E, so V is V_E times the identity. The
    // derivatives come in the order G, R: gradient[0] belongs to V_A and gradient[1] to V_E.
    const Dense at = denseReml(Y, X, Z * o.A * Z.transpose(), Eigen::MatrixXd::Zero(1, 1), Eigen::MatrixXd::Constant(1, 1, a.ve), true);
    ASSERT_TRUE(at.ok);
    EXPECT_NEAR(at.logLik, a.logLik, 1e-9);
    EXPECT_NEAR(at.gradient[1], 0.0, 1e-9);
    // A negative slope in V_A shows that the bound is a true constrained maximum: any small step
    // to V_A > 0 lowers the likelihood.
    EXPECT_LT(at.gradient[0], 0.0);
    const double information = r->records - 2;  // of V_E: (n - r) / (2 V_E^2), as a standard error
    // With 30 records and 2 fixed effects the information is 28 / (2 V_E^2), and the standard
    // error is V_E times sqrt(2 / 28), about 0.267 V_E.
    EXPECT_NEAR(a.seVe, a.ve * std::sqrt(2.0 / information), 1e-12);
}

// Two values without genetic variance fitted together: REML may put G at 0, where its eigenvectors
// are the rounding of zeros. The report says so and no genetic axis is drawn; a G small but real
// keeps its axis. Seeds 3 and 11 give a joint maximum at G = 0 (11 exactly, 3 at rounding), seed 5
// one with a largest heritability of 4.7e-4.
TEST(AnimalAnalysis, AJointFitWithGAtZeroHasNoGeneticAxis) {
    Quiet quiet;
    const Pedigree p = parsedPedigree(pedigreeText(smallPedigree()));
    const std::string flag =
        "- together: REML puts G at 0, no direction of the values has additive genetic variance: the genetic axes and "
        "the heritable directions do not apply";
    mv::WarpGeometry warps;  // two scores of three landmarks
    // The rows are the coordinates of the three landmarks, two each, and the columns are the two
    // scores; the sizes must match the two values fitted and the consensus below.
    warps.loadings = Matrix(6, 2);
    warps.consensus = Matrix(3, 2);
    for (int i = 0; i < 6; ++i) {
        warps.loadings(i, 0) = i % 2 == 0 ? 0.5 : -0.25;
        warps.loadings(i, 1) = i < 3 ? 0.4 : -0.3;
    }
    for (int i = 0; i < 3; ++i) {
        warps.consensus(i, 0) = i - 1.0;
        warps.consensus(i, 1) = i == 1 ? 1.0 : 0.0;
    }
    warps.source = "rw.txt";
    for (const auto& [seed, zero] : std::vector<std::pair<std::uint64_t, bool>>{{3, true}, {11, true}, {5, false}}) {
        SCOPED_TRACE(seed);
        T_MetaPhenoPop d = smallDataset(0.0, seed);
        d.Tipo = kScoreDatasetType;
        std::string why;
        auto r = fitAnimalModel(d, p, AnimalOptions{}, why);
        ASSERT_TRUE(r) << why;
        ASSERT_EQ(r->joint.scores, 2);
        ASSERT_TRUE(r->joint.converged);
        // This checks the seeds themselves. If a change in the simulation moved a seed to the
        // other side of the threshold, the test stops here and does not go on to compare with the
        // wrong expectation.
        ASSERT_EQ(r->joint.genetics.heritable.values.front() < kAnimalLeastHeritability, zero)
            << r->joint.genetics.heritable.values.front();
        const std::vector<std::string> report = animalModelReport(*r);
        // count compares whole lines, so the flag must appear word for word and once, and be
        // absent when G is small but real.
        EXPECT_EQ(std::count(report.begin(), report.end(), flag), zero ? 1 : 0);
        addAnimalDisplacements(*r, warps, "");
        EXPECT_EQ(r->displacements.defined, !zero);
        if (zero) {
            EXPECT_EQ(r->displacements.note, "REML puts G at 0: no direction of the scores has additive genetic variance");
        }
    }
}

TEST(AnimalAnalysis, TheTestOfVAReferTheRatioToTheBoundaryMixture) {
    Quiet quiet;
    std::string why;
    AnimalOptions options;
    options.columns = {1};
    const auto r = fitAnimalModel(smallDataset(4.0, 3), parsedPedigree(pedigreeText(smallPedigree())), options, why);
    ASSERT_TRUE(r) << why;
    const AnimalScoreFit& a = r->alone[0];
    ASSERT_FALSE(a.atBound);
    // Away from the bound and with a ratio that is not tiny, the p-value is the halved chi-square
    // tail and clearly differs from the 1 reported at the bound. For example, LR = 3.84 has the
    // root 1.96 and gives about 0.025.
    ASSERT_GT(a.lr, 0.5);
    EXPECT_NEAR(a.lr, 2.0 * (a.logLik - a.logLikNull), 1e-12);
    // 1/2 P(chi2(1) > LR) = P(N(0,1) > sqrt(LR)), by Simpson's rule on the normal density.
    const double from = std::sqrt(a.lr), to = from + 12.0;
    // Simpson's rule needs an even number of steps: the weights run 1, 4, 2, 4, ..., 4, 1.
    const int steps = 20000;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double u = from + (to - from) * i / steps;
        sum += (i == 0 || i == steps ? 1 : i % 2 ? 4 : 2) * std::exp(-0.5 * u * u);
    }
    const double tail = sum * (to - from) / steps / 3.0 / std::sqrt(2.0 * 3.14159265358979323846);
    EXPECT_NEAR(a.pValue, tail, 1e-10);
}

TEST(AnimalAnalysis, ColumnsByNumberOrName) {
    // The last argument says whether the values are shape scores: the prefix is then RW, otherwise
    // V. Plain numbers are taken without a prefix, and letter case and a blank after the comma do
    // not matter.
    EXPECT_EQ(parseAnimalColumns("1-3,5", 6, true), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(parseAnimalColumns("RW1-RW3, rw5", 6, true), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(parseAnimalColumns("V2", 6, false), (std::vector<int>{2}));
    // In turn: the prefix of the other kind twice, a number above the 6 values, an unknown prefix,
    // a prefix without a number, and an exponent, which must not be read as 1 or 10.
    for (const auto& [text, shape] : std::vector<std::pair<std::string, bool>>{{"V2", true}, {"RW2", false}, {"7", false}, {"x1", false}, {"RW", true}, {"1e1", false}}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseAnimalColumns(text, 6, shape));
    }
}

// from_chars reads a decimal point whatever the locale or the user's separator, and restores a
// shortest round-trip number exactly. An empty field leaves x at 0.
double parsed(const std::string& s) {
    double x = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), x);
    return x;
}

// Empty fields are kept, the last one too: a line ending in a comma yields a final empty string.
// The rows without a standard error rely on this to have four fields.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) out.push_back(line.substr(start, comma - start));
    out.push_back(line.substr(start));
    return out;
}

TEST(AnimalAnalysis, ReportAndCsvSayWhatWasFitted) {
    Quiet quiet;
    // The user's separator is set to a comma to show that it reaches the report but not the CSV,
    // where it would split a number into two fields.
    ScopedDecimalSeparator comma(',');
    std::string why;
    AnimalOptions options;
    const T_MetaPhenoPop d = smallDataset(4.0, 3);
    const auto r = fitAnimalModel(d, parsedPedigree(pedigreeText(smallPedigree())), options, why);
    ASSERT_TRUE(r) << why;
    ASSERT_EQ(r->joint.scores, 2);
    ASSERT_TRUE(r->joint.converged);
    ASSERT_FALSE(r->alone[0].atBound);
    ASSERT_TRUE(r->alone[1].atBound);  // the covariate has no genetic part

    const std::vector<std::string> csv = animalModelCsv(*r);
    // 18 lines: the header, four terms for each of two values, three entries each of G and R, two
    // heritabilities and the joint log-likelihood. They start at indices 0, 1, 9, 12, 15 and 17,
    // which the checks below use.
    ASSERT_EQ(csv.size(), 1u + 2 * 4 + 3 + 3 + 2 + 1);
    EXPECT_EQ(csv[0], "trait,term,value,se");
    const std::vector<std::string> terms{"V_A", "V_E", "h2", "logLik"};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 4; ++k) {
            const std::vector<std::string> f = fields(csv[static_cast<std::size_t>(1 + 4 * t + k)]);
            ASSERT_EQ(f.size(), 4u);
            EXPECT_EQ(f[0], "V" + std::to_string(t + 1));
            EXPECT_EQ(f[1], terms[static_cast<std::size_t>(k)]);
            const AnimalScoreFit& a = r->alone[static_cast<std::size_t>(t)];
            const double values[] = {a.va, a.ve, a.h2, a.logLik};
            EXPECT_EQ(parsed(f[2]), values[k]);  // every digit
            // No standard error for the log-likelihood, nor for V_A and h2 at the bound.
            EXPECT_EQ(f[3].empty(), k == 3 || (a.atBound && k != 1));
        }
    // Value and error are put back from the line itself, so this checks the trait, the term and
    // that nothing follows the fourth field.
    EXPECT_EQ(csv[9], "all,G_1_1," + fields(csv[9])[2] + "," + fields(csv[9])[3]);
    EXPECT_EQ(parsed(fields(csv[10])[2]), r->joint.G(0, 1));
    EXPECT_EQ(fields(csv[13])[1], "R_1_2");
    EXPECT_EQ(parsed(fields(csv[16])[2]), r->joint.h2[1]);
    EXPECT_EQ(fields(csv[17])[1], "logLik");
    EXPECT_EQ(parsed(fields(csv[17])[2]), r->joint.logLik);

    const std::vector<std::string> report = animalModelReport(*r);
    ASSERT_GT(report.size(), 20u);
    EXPECT_EQ(report[0], "[KERVANO - Animal model]");
    EXPECT_EQ(report[2], "Analysed: values 1-2 (2); Vn names value n");
    // The 34 rows and the founders F5 and F6, which occur only as parents, make 36 animals. 1.2.3,
    // 1.3.3, 2.3.3 and 2.3.4 have one known parent.
    EXPECT_EQ(report[4], "Animals: 36, 6 founders (no known parent), 4 with one known parent, 4 generations");
    const auto line = std::find(report.begin(), report.end(), "[Each score alone]");
    ASSERT_NE(line, report.end());
    // line is an iterator into the report, so line[1] is the column header after the section's
    // title and line[2] the first value's row.
    EXPECT_EQ(line[1], "value\tV_A\tSE\tV_E\tSE\th2\tSE\tlog-likelihood\tLR V_A = 0\tp\tsteps");
    EXPECT_EQ(line[2].substr(0, 3), "V1\t");
    EXPECT_NE(line[2].find(formatNumber(r->alone[0].h2, "##0.0000")), std::string::npos);
    EXPECT_NE(line[2].find(','), std::string::npos);  // the user's separator
    EXPECT_NE(std::find(report.begin(), report.end(), "[Values 1-2 together]"), report.end());
}

TEST(AnimalAnalysis, FilesAreWrittenTogetherOrNotAtAll) {
    Quiet quiet;
    std::string why;
    const auto r = fitAnimalModel(smallDataset(4.0, 3), parsedPedigree(pedigreeText(smallPedigree())), AnimalOptions{}, why);
    ASSERT_TRUE(r) << why;
    test_support::ScratchDir dir;
    writeAnimalModelFiles(dir.file("animal.txt"), dir.file("animal.csv"), *r);
    std::string text;
    // Each line ends in CR LF, the last one included, and the bytes are compared so that a
    // translated line ending would show.
    for (const std::string& l : animalModelCsv(*r)) text += l + "\r\n";
    EXPECT_EQ(test_support::readBytes(dir.file("animal.csv")), text);
    text.clear();
    for (const std::string& l : animalModelReport(*r)) text += l + "\r\n";
    EXPECT_EQ(test_support::readBytes(dir.file("animal.txt")), text);
    // A CSV that cannot be created: neither file is written.
    EXPECT_THROW(writeAnimalModelFiles(dir.file("second.txt"), dir.file("missing/animal.csv"), *r), FileError);
    // The report's own path is valid, so it is the failure of the CSV that must keep it from being
    // left behind; otherwise a report would stand without its table.
    EXPECT_FALSE(std::ifstream(dir.file("second.txt")).good());
}

}  // namespace
}  // namespace kervano
