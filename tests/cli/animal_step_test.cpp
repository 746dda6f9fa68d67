// The animal step: its report on a balanced half-sib design against the closed form of REML, the
// bundled sample as a pedigree against the nested REML of gmatrix, specimen ids, the pictures of
// the genetic axis, progress, and what it refuses: usage errors before anything runs, bad
// pedigrees with their file and line, outputs over its inputs.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/number_text.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::readBytes;

std::string samplePoints() { return std::string(KERVANO_DATA_DIR) + "/sample-points.txt"; }
std::string samplePhenotypes() { return std::string(KERVANO_DATA_DIR) + "/sample-phenotypes.txt"; }
std::string samplePedigree() { return std::string(KERVANO_DATA_DIR) + "/sample-pedigree.csv"; }

// Each test runs in a fresh folder of its own, which is also the current folder (R.dat lands there).
class AnimalStep : public ::testing::Test {
protected:
    test_support::CurrentScratchDir dir_;
};

// The rows of a trait,term,value,se table: "trait/term" -> {value, se (NaN when empty)}.
struct Estimate {
    double value = 0.0, se = 0.0;
};
std::map<std::string, Estimate> estimates(const std::string& csv) {
    std::map<std::string, Estimate> out;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
        while (f.size() < 4) f.emplace_back();
        out[f[0] + "/" + f[1]] = {std::stod(f[2]), f[3].empty() ? std::nan("") : std::stod(f[3])};
    }
    return out;
}

// The field of a gmatrix CSV row that starts with key (section,population,method,row,column).
double gmatrixValue(const std::string& csv, const std::string& key) {
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ",", 0) == 0) return std::stod(line.substr(key.size() + 1));
    ADD_FAILURE() << "no row " << key;
    return std::nan("");
}

std::string sci(double x) { return formatNumber(x, "Scientific"); }
std::string ratio(double x) { return formatNumber(x, "##0.0000"); }

// A balanced half-sib design (2 populations x 3 sires x 4 offspring, one value) whose REML
// maximum lies inside the parameter space, where REML has a closed form: the within-family and
// among-family strata are independent, tau1 = MS within (18 df), tau2 = MS among families within
// populations (4 df), V_A = 4 (tau2 - tau1) / 4 and V_E = tau1 - 3 (tau2 - tau1) / 4; the inverse
// AI matrix is diag(2 tau1^2 / 18, 2 tau2^2 / 4) there, and
//   log L = -1/2 [22 log 2pi + 18 log tau1 + 6 log tau2 + log|X'X| - 2 log tau2 + 22],
// with |X'X| = 24 x 12 - 12 x 12 for the mean and population 2. Without genetic variance, least
// squares: log L0 = -1/2 [22 (log 2pi + log s2 + 1) + log|X'X|], s2 = (SSW + SSF) / 22.
TEST_F(AnimalStep, ItsReportOnABalancedDesignIsTheClosedFormOfReml) {
    const std::string data = fixture("animal-halfsib.txt"), pedigree = fixture("animal-halfsib-pedigree.csv");
    const CliRun r = runCli({"open", data, "animal", "-o", "a.txt", "--pedigree", pedigree, "--csv", "a.csv"});
    ASSERT_EQ(r.status, kExitOk) << r.err;

    // The design from the fixture's values, read here.
    std::vector<double> y;
    {
        std::ifstream in(data);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line) && std::getline(in, line)) y.push_back(std::stod(line));
    }
    ASSERT_EQ(y.size(), 24u);
    double ssw = 0.0, ssf = 0.0;
    for (int pop = 0; pop < 2; ++pop) {
        double popMean = 0.0;
        for (int k = 0; k < 12; ++k) popMean += y[static_cast<std::size_t>(12 * pop + k)] / 12.0;
        for (int fam = 0; fam < 3; ++fam) {
            double mean = 0.0;
            for (int k = 0; k < 4; ++k) mean += y[static_cast<std::size_t>(12 * pop + 4 * fam + k)] / 4.0;
            for (int k = 0; k < 4; ++k) ssw += std::pow(y[static_cast<std::size_t>(12 * pop + 4 * fam + k)] - mean, 2);
            ssf += 4.0 * (mean - popMean) * (mean - popMean);
        }
    }
    const double t1 = ssw / 18.0, t2 = ssf / 4.0, v1 = 2.0 * t1 * t1 / 18.0, v2 = 2.0 * t2 * t2 / 4.0;
    const double va = t2 - t1, ve = t1 - 0.75 * (t2 - t1);
    ASSERT_GT(va, 0.1 * t1);  // inside the space
    ASSERT_GT(ve, 0.1 * t1);
    const double varVa = v1 + v2, varVe = 1.75 * 1.75 * v1 + 0.75 * 0.75 * v2, covAE = -1.75 * v1 - 0.75 * v2;
    const double p = va + ve, dA = ve / (p * p), dE = -va / (p * p);
    const double h2 = va / p, seH2 = std::sqrt(dA * dA * varVa + 2 * dA * dE * covAE + dE * dE * varVe);
    const double log2pi = std::log(2.0 * M_PI), xtx = 24.0 * 12.0 - 12.0 * 12.0;
    const double logLik = -0.5 * (22 * log2pi + 18 * std::log(t1) + 6 * std::log(t2) + std::log(xtx) - 2 * std::log(t2) + 22);
    const double s2 = (ssw + ssf) / 22.0;
    const double logLik0 = -0.5 * (22 * (log2pi + std::log(s2) + 1.0) + std::log(xtx));
    const double lr = 2.0 * (logLik - logLik0), pValue = 0.5 * std::erfc(std::sqrt(0.5 * lr));

    // The CSV to its last digits, nearly.
    const auto e = estimates(readBytes("a.csv"));
    ASSERT_EQ(e.size(), 4u);
    EXPECT_NEAR(e.at("V1/V_A").value, va, 1e-7 * va);
    EXPECT_NEAR(e.at("V1/V_E").value, ve, 1e-7 * ve);
    EXPECT_NEAR(e.at("V1/h2").value, h2, 1e-7 * h2);
    EXPECT_NEAR(e.at("V1/logLik").value, logLik, 1e-8);
    EXPECT_NEAR(e.at("V1/V_A").se, std::sqrt(varVa), 1e-6 * std::sqrt(varVa));
    EXPECT_NEAR(e.at("V1/V_E").se, std::sqrt(varVe), 1e-6 * std::sqrt(varVe));
    EXPECT_NEAR(e.at("V1/h2").se, seH2, 1e-6 * seH2);
    EXPECT_TRUE(std::isnan(e.at("V1/logLik").se));

    // The report, byte for byte. The number of steps the search took is its own affair.
    const std::string report = readBytes("a.txt");
    const std::size_t tab = report.rfind('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::string steps = report.substr(tab + 1, report.size() - tab - 3);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.find_first_not_of("0123456789"), std::string::npos) << steps;
    const std::vector<std::string> lines{
        "[KERVANO - Animal model]",
        "Dataset: 0 (phenotype values)",
        "Analysed: values 1 (1); Vn names value n",
        "Pedigree: " + pedigree,
        "Animals: 30, 6 founders (no known parent), 24 with one known parent, 2 generations",
        "Inbreeding: 0 inbred animals, mean F " + ratio(0.0) + ", largest F " + ratio(0.0),
        "Records: 24 individuals with values in 2 populations",
        "Fixed effects: mean, population 0.2",
        "Model: y = Xb + Za + e, a ~ N(0, V_A A), e ~ N(0, V_E I), A from the pedigree",
        "REML: average information steps on the sparse mixed-model equations, EM steps",
        "  where a step leaves the parameter space; standard errors from the inverse AI",
        "  matrix, h2 = V_A / (V_A + V_E) by the delta method",
        "Log-likelihood: lme4's REML criterion, -1/2 [(n - r) log 2pi + log|V|",
        "  + log|X'V^-1 X| + y'Py] (no log|X'X| term)",
        "Test of V_A = 0: the likelihood ratio against the 50:50 mixture of chi2(0)",
        "  and chi2(1)",
        "",
        "[Flags: 0]",
        "none: every estimate lies where it can",
        "",
        "[Each score alone]",
        "value\tV_A\tSE\tV_E\tSE\th2\tSE\tlog-likelihood\tLR V_A = 0\tp\tsteps",
        "V1\t" + sci(va) + "\t" + sci(std::sqrt(varVa)) + "\t" + sci(ve) + "\t" + sci(std::sqrt(varVe)) + "\t" + ratio(h2) +
            "\t" + ratio(seH2) + "\t" + sci(logLik) + "\t" + ratio(lr) + "\t" + sci(pValue) + "\t" + steps,
    };
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    EXPECT_EQ(report, expected);
    // Printed as the results pane shows it, with the step's other output before it.
    EXPECT_NE(r.out.find("[KERVANO - Animal model]\nDataset: 0"), std::string::npos) << r.out;
}

// A balanced half-sib design with its sires known and its dams unknown is the family design: V_A
// is 4 x the family component of the nested REML and V_E the within-family component less 3 x the
// family one (balanced, the among-population stratum, random in gmatrix and fixed here, does not
// change them).
TEST_F(AnimalStep, TheSampleAsAPedigreeGivesTheNestedRemlOfGmatrix) {
    const CliRun r = runCli({"open", samplePhenotypes(), "gmatrix", "-o", "g.txt", "-q", "--bootstrap", "0", "--csv", "g.csv",
                             "animal", "-o", "a.txt", "-q", "--pedigree", samplePedigree(), "--csv", "a.csv"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const std::string g = readBytes("g.csv");
    const auto a = estimates(readBytes("a.csv"));
    for (const std::string value : {"V1", "V2"}) {
        SCOPED_TRACE(value);
        const double family = gmatrixValue(g, "family_variance,all,reml," + value + ",");
        const double within = gmatrixValue(g, "within_variance,all,reml," + value + ",");
        EXPECT_NEAR(a.at(value + "/V_A").value, 4.0 * family, 1e-6 * within);
        EXPECT_NEAR(a.at(value + "/V_E").value, within - 3.0 * family, 1e-6 * within);
        EXPECT_NEAR(a.at(value + "/h2").value, gmatrixValue(g, "h2,all,reml," + value + ","), 1e-6);
    }
    const std::string report = readBytes("a.txt");
    EXPECT_NE(report.find("Animals: 324, 36 founders (no known parent), 288 with one known parent, 2 generations\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("Records: 288 individuals with values in 3 populations\r\n"), std::string::npos);
    EXPECT_NE(report.find("Fixed effects: mean, population 0.2, population 0.3\r\n"), std::string::npos);
}

// A pedigree that names the animals otherwise, with a key,id file naming each specimen, fits the
// same model as the pedigree of keys: the same estimates (but for rounding: the animals come in
// another order).
TEST_F(AnimalStep, SpecimenIdsNameTheAnimalsAsTheirKeysWould) {
    std::ifstream in(fixture("animal-halfsib-pedigree.csv"));
    std::string pedigree = "dam,id,sire\r\n", ids = "key,id\r\n", line;
    std::getline(in, line);
    int n = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
        if (f[1][0] == 'S') continue;  // the sires' own rows: founders all the same
        const std::string name = "fish " + std::to_string(++n);
        pedigree += "0," + name + ",sire " + f[0] + "\r\n";
        ids += (n % 2 ? "0." : "") + f[1] + "," + name + "\r\n";  // keys with and without the dataset
    }
    ids += "7.7.7,fish 99\r\n";  // no such specimen: counted, not fatal
    dir_.write("named.csv", pedigree);
    dir_.write("ids.csv", ids);
    const std::string data = fixture("animal-halfsib.txt");
    const CliRun keyed = runCli({"open", data, "animal", "-o", "k.txt", "-q", "--pedigree", fixture("animal-halfsib-pedigree.csv"),
                                 "--csv", "k.csv"});
    const CliRun named = runCli({"open", data, "animal", "-o", "n.txt", "-q", "--pedigree", "named.csv", "--ids", "ids.csv", "--csv",
                                 "n.csv"});
    ASSERT_EQ(keyed.status, kExitOk) << keyed.err;
    ASSERT_EQ(named.status, kExitOk) << named.err;
    const auto k = estimates(readBytes("k.csv")), n2 = estimates(readBytes("n.csv"));
    ASSERT_EQ(n2.size(), k.size());
    for (const auto& [term, e] : k) {
        SCOPED_TRACE(term);
        EXPECT_NEAR(n2.at(term).value, e.value, 1e-10 * std::abs(e.value));
        if (!std::isnan(e.se)) {
            EXPECT_NEAR(n2.at(term).se, e.se, 1e-8 * e.se);
        }
    }
    const std::string report = readBytes("n.txt");
    EXPECT_NE(report.find("Pedigree: named.csv\r\n"), std::string::npos);
    EXPECT_NE(report.find("Specimen ids: ids.csv (1 entry names no specimen of the dataset)\r\n"), std::string::npos);
}

TEST_F(AnimalStep, UsageErrorsRunNothing) {
    const std::string data = fixture("animal-halfsib.txt"), pedigree = fixture("animal-halfsib-pedigree.csv");
    dir_.write("ped.csv", "id,sire,dam\r\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"animal", "-o", "a.txt"}, "animal: name the pedigree with --pedigree FILE (a CSV with the columns id,sire,dam)"},
        {{"animal", "--pedigree", pedigree}, "animal: name the report file with -o FILE"},
        {{"animal", "-o", "a.txt", "--pedigree", pedigree, "--columns", "3-1"},
         "animal: --columns takes a list such as 1-5, 1,3,7-9 or RW1-RW3 of values from 1 to 32767, not '3-1'"},
        {{"animal", "-o", "a.txt", "--pedigree", pedigree, "--covariates", "X2"},
         "animal: --covariates takes a list such as 1-5, 1,3,7-9 or RW1-RW3 of values from 1 to 32767, not 'X2'"},
        {{"animal", "-o", "a.txt", "--pedigree", pedigree, "--columns", "1-3", "--covariates", "RW3"},
         "animal: value 3 is named by --columns and by --covariates"},
        {{"animal", "-o", "a.txt", "--pedigree", pedigree, "--csv", "a.txt"},
         "animal: --csv needs files of its own, not the report a.txt"},
        {{"animal", "-o", "ped.csv", "--pedigree", "ped.csv"},
         "animal: ped.csv is the input ped.csv; write the output to a new name, the input stays as it is"},
        {{"animal", "-o", "a.txt", "--pedigree", pedigree, "--ids", "ped.csv", "--csv", "./ped.csv"},
         "animal: ./ped.csv is the input ped.csv"},
        {{"animal", "-o", "a.txt", "--pedigree", "ped.csv", "export-csv", "-o", "ped.csv"},
         "export-csv: ped.csv is the input ped.csv"},
        {{"animal", "-o", "a.txt", "--pedigree", pedigree, "--bogus"}, "--bogus"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> all{"open", data};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun r = runCli(all);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readBytes("ped.csv"), "id,sire,dam\r\n");
    EXPECT_FALSE(fs::exists("a.txt"));
    // Values past those of the data, or named for the other kind of data, once the data are there.
    for (const auto& [columns, message] : std::vector<std::pair<std::string, std::string>>{
             {"1-2", "animal: --columns must name values from 1 to 1 (by number, or as V1 to V1)"},
             {"RW1", "animal: --columns must name values from 1 to 1 (by number, or as V1 to V1)"}}) {
        SCOPED_TRACE(columns);
        const CliRun r = runCli({"open", data, "animal", "-o", "a.txt", "--pedigree", pedigree, "--columns", columns});
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists("a.txt"));
    }
    const CliRun noData = runCli({"animal", "-o", "a.txt", "--pedigree", pedigree});
    EXPECT_EQ(noData.status, kExitFailed);
    EXPECT_NE(noData.err.find("kervano: animal: no phenotype data"), std::string::npos) << noData.err;
}

// A covariate of a table of the specimens is the same fixed effect as the value it copies, and a
// factor's second level the same as its indicator written as numbers: the fits are the same.
TEST_F(AnimalStep, CovariatesOfATableOfTheSpecimensAreFittedAsTheDatasValuesAre) {
    std::string table = "key,weight,sex,male\n";
    {
        std::ifstream in(samplePhenotypes());
        std::string key, length, weight;
        std::getline(in, key);
        for (int n = 0; std::getline(in, key) && std::getline(in, length) && std::getline(in, weight); ++n) {
            for (std::string* line : {&key, &weight})
                if (!line->empty() && line->back() == '\r') line->pop_back();
            // The first specimen female, so that M is the level with an indicator.
            const bool male = n % 3 == 1;
            table += key + "," + weight + "," + (male ? "M" : "F") + "," + (male ? "1" : "0") + "\n";
        }
    }
    dir_.write("table.csv", table);
    const auto fit = [&](const std::string& csv, const std::string& covariates, bool withTable) {
        std::vector<std::string> args{"open", samplePhenotypes(), "animal", "-o", csv + ".txt", "-q", "--pedigree",
                                      samplePedigree(), "--columns", "1", "--covariates", covariates, "--csv", csv};
        if (withTable) args.insert(args.end(), {"--covariate-table", "table.csv"});
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, kExitOk) << r.err;
        return estimates(readBytes(csv));
    };
    const auto same = [](const std::map<std::string, Estimate>& a, const std::map<std::string, Estimate>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [term, e] : a) {
            SCOPED_TRACE(term);
            ASSERT_TRUE(b.count(term));
            EXPECT_NEAR(b.at(term).value, e.value, 1e-9 * (1.0 + std::fabs(e.value)));
            if (!std::isnan(e.se)) {
                EXPECT_NEAR(b.at(term).se, e.se, 1e-9 * (1.0 + e.se));
            }
        }
    };
    const auto byValue = fit("value.csv", "2", false);
    const auto byTable = fit("table.csv.out", "Weight", true);
    same(byValue, byTable);
    EXPECT_NE(readBytes("value.csv.txt").find("Fixed effects: mean, population 0.2, population 0.3, covariate V2\r\n"),
              std::string::npos);
    EXPECT_NE(readBytes("table.csv.out.txt").find("Fixed effects: mean, population 0.2, population 0.3, covariate weight\r\n"),
              std::string::npos);
    // Items of the data and of the table in one list.
    same(fit("indicator.csv", "2,male", true), fit("factor.csv", "sex,V2", true));
    EXPECT_NE(readBytes("factor.csv.txt").find("covariate V2, covariate sex=M\r\n"), std::string::npos)
        << readBytes("factor.csv.txt");
    // The covariate changes the fit: the test would not tell a covariate left out.
    EXPECT_GT(std::fabs(fit("none.csv", "male", true).at("V1/V_A").value - byValue.at("V1/V_A").value),
              1e-6 * byValue.at("V1/V_A").value);

    // A specimen the table lacks, and an item that is neither a value nor a column.
    dir_.write("short.csv", "key,weight\n1.1.1,1.5\n");
    const CliRun lacking = runCli({"open", samplePhenotypes(), "animal", "-o", "a.txt", "--pedigree", samplePedigree(),
                                   "--columns", "1", "--covariates", "weight", "--covariate-table", "short.csv"});
    EXPECT_EQ(lacking.status, kExitFailed);
    EXPECT_NE(lacking.err.find("kervano: animal: short.csv: no row for specimen 1.1.2 (covariate weight)"), std::string::npos)
        << lacking.err;
    const CliRun neither = runCli({"open", samplePhenotypes(), "animal", "-o", "a.txt", "--pedigree", samplePedigree(),
                                   "--columns", "1", "--covariates", "height", "--covariate-table", "table.csv"});
    EXPECT_EQ(neither.status, kExitUsage);
    EXPECT_NE(neither.err.find("kervano: animal: --covariates must name values from 1 to 2 (by number, or as V1 to V2) "
                               "or columns of table.csv"),
              std::string::npos)
        << neither.err;
    const CliRun alone = runCli({"open", samplePhenotypes(), "animal", "-o", "a.txt", "--pedigree", samplePedigree(),
                                 "--covariate-table", "table.csv"});
    EXPECT_EQ(alone.status, kExitUsage);
    EXPECT_NE(alone.err.find("animal: --covariate-table needs --covariates to say which of its columns to use"),
              std::string::npos);
    EXPECT_FALSE(fs::exists("a.txt"));
}

// Refused input stops the step with the file and the line, and writes nothing.
TEST_F(AnimalStep, BadPedigreesAreRefusedWithTheirFileAndLine) {
    const std::string data = fixture("animal-halfsib.txt");
    dir_.write("ids.csv", "key,id\r\n1.1.1,a\r\n1.1.1,b\r\n");
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"twice.csv", "id,sire,dam\r\n1.1.1,S1,0\r\n1.1.2,S1,0\r\n1.1.1,S1,0\r\n",
         "kervano: animal: twice.csv, line 4: animal 1.1.1 is listed twice (first on line 2); no report written\n"},
        {"loop.csv", "id,sire,dam\r\n1.1.1,1.1.2,0\r\n1.1.2,1.1.1,0\r\n",
         "kervano: animal: loop.csv, line 2: animal 1.1.1 is its own ancestor (its parent 1.1.2, whose parent is 1.1.1); "
         "no report written\n"},
        {"header.csv", "id,sire\r\n1.1.1,S1\r\n",
         "kervano: animal: header.csv, line 1: the first line must name the columns id, sire and dam (it has no column "
         "dam); no report written\n"},
        {"strangers.csv", "id,sire,dam\r\na,b,c\r\n",
         "kervano: animal: No individual of the dataset is in the pedigree strangers.csv: its ids must be the specimens' "
         "keys, such as 1.2.3, or be named by a key,id file; no report written\n"},
    };
    for (const auto& [name, text, message] : cases) {
        SCOPED_TRACE(name);
        dir_.write(name, text);
        const CliRun r = runCli({"open", data, "animal", "-o", "a.txt", "--pedigree", name, "tree"});
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_EQ(r.err, message + "kervano: step 'animal' failed; later steps were not run\n");
        EXPECT_FALSE(fs::exists("a.txt"));
    }
    const CliRun missing = runCli({"open", data, "animal", "-o", "a.txt", "--pedigree", "missing.csv"});
    EXPECT_EQ(missing.status, kExitFailed);
    EXPECT_EQ(missing.err, "kervano: animal: missing.csv: cannot be opened; check the name and that you may read it; no report written\n");
    const CliRun ids = runCli({"open", data, "animal", "-o", "a.txt", "--pedigree", "strangers.csv", "--ids", "ids.csv"});
    EXPECT_EQ(ids.status, kExitFailed);
    EXPECT_EQ(ids.err, "kervano: animal: ids.csv, line 3: the key 1.1.1 is listed twice (first on line 2); no report written\n");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"header.csv", "ids.csv", "loop.csv", "strangers.csv", "twice.csv"}));
}

// The report and its CSV are written together: a CSV that cannot be created leaves no report.
TEST_F(AnimalStep, FilesThatCannotBeWrittenLeaveNeither) {
    const CliRun r = runCli({"open", fixture("animal-halfsib.txt"), "animal", "-o", "a.txt", "--pedigree",
                             fixture("animal-halfsib-pedigree.csv"), "--csv", "missing/a.csv"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("kervano: animal: the report a.txt was not written: missing/a.csv could not be created"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("; it and the phenotype data are as they were\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("a.txt"));
}

// The title of a genetic-axis picture of the joint fit, worked out from its CSV: the leading
// eigenvector u of G, its share of the trace and its heritability u'Gu / u'(G + R)u.
std::string axisTitle(const std::string& csv, int scores) {
    const auto e = estimates(csv);
    Eigen::MatrixXd G(scores, scores), R(scores, scores);
    for (int i = 0; i < scores; ++i)
        for (int j = i; j < scores; ++j) {
            const std::string index = std::to_string(i + 1) + "_" + std::to_string(j + 1);
            G(i, j) = G(j, i) = e.at("all/G_" + index).value;
            R(i, j) = R(j, i) = e.at("all/R_" + index).value;
        }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(G);
    const Eigen::VectorXd u = eigen.eigenvectors().col(scores - 1);
    const double genetic = u.dot(G * u);
    char title[128];
    std::snprintf(title, sizeof title, "Leading genetic axis (%.1f %% of genetic variation, h\u00b2 %.2f)",
                  100.0 * genetic / G.trace(), genetic / u.dot((G + R) * u));
    std::string text = title;  // the picture writes its numbers with the separator in force
    for (char& c : text)
        if (c == '.') c = decimalSeparator();
    return text;
}

// The genetic axis is drawn from whichever of gmatrix and animal ran last.
TEST_F(AnimalStep, TheGeneticAxisPictureIsOfTheLaterOfGmatrixAndAnimal) {
    const std::string pedigree = samplePedigree();
    const CliRun later = runCli({"open", samplePoints(), "rwa", "-o", "rw.txt", "-q", "gmatrix", "-o", "g.txt", "-q",
                                 "--bootstrap", "0", "animal", "-o", "a.txt", "-q", "--pedigree", pedigree, "--columns",
                                 "1-3", "--csv", "a.csv", "plot", "genetic-axis", "-o", "animal.svg", "plot",
                                 "genetic-axis", "-o", "animal.png"});
    ASSERT_EQ(later.status, kExitOk) << later.err;
    const std::string svg = readBytes("animal.svg");
    EXPECT_NE(svg.find("(animal model)"), std::string::npos);
    EXPECT_EQ(svg.find("half-sib design"), std::string::npos);
    EXPECT_NE(svg.find(axisTitle(readBytes("a.csv"), 3)), std::string::npos) << axisTitle(readBytes("a.csv"), 3);
    EXPECT_EQ(readBytes("animal.png").substr(1, 3), "PNG");
    const std::string report = readBytes("a.txt");
    EXPECT_NE(report.find("\r\n[Landmark displacements of the consensus]\r\nFrom the relative warps of rw.txt"),
              std::string::npos);

    const CliRun earlier = runCli({"open", samplePoints(), "rwa", "-o", "rw.txt", "-q", "animal", "-o", "a.txt", "-q",
                                   "--pedigree", pedigree, "--columns", "1-3", "gmatrix", "-o", "g.txt", "-q",
                                   "--bootstrap", "0", "plot", "genetic-axis", "-o", "gmatrix.svg"});
    ASSERT_EQ(earlier.status, kExitOk) << earlier.err;
    EXPECT_NE(readBytes("gmatrix.svg").find("(half-sib design)"), std::string::npos);

    // One score alone has no genetic axis: the picture says why.
    const CliRun alone = runCli({"open", samplePoints(), "rwa", "-o", "rw.txt", "-q", "animal", "-o", "a.txt", "-q",
                                 "--pedigree", pedigree, "--columns", "2", "plot", "genetic-axis", "-o", "one.png"});
    EXPECT_EQ(alone.status, kExitFailed);
    EXPECT_NE(alone.err.find("kervano: plot: the last animal model gives no landmark displacements: it fitted one score "
                             "alone, and a genetic axis needs two scores or more together"),
              std::string::npos)
        << alone.err;
    EXPECT_FALSE(fs::exists("one.png"));

    // The response to selection is of gmatrix --selection-gradient: after the animal model it says so.
    const CliRun response = runCli({"open", samplePoints(), "rwa", "-o", "rw.txt", "-q", "animal", "-o", "a.txt", "-q",
                                    "--pedigree", pedigree, "--columns", "1-3", "plot", "genetic-axis", "--direction",
                                    "response", "-o", "response.png"});
    EXPECT_EQ(response.status, kExitFailed);
    EXPECT_NE(response.err.find("kervano: plot: the response to selection comes from a G matrix analysis given a "
                                "selection gradient (gmatrix --selection-gradient), and the last analysis is the "
                                "animal model"),
              std::string::npos)
        << response.err;
    EXPECT_FALSE(fs::exists("response.png"));
}

// On a terminal the fit shows how far it has got, and clears the line when it ends.
TEST_F(AnimalStep, ProgressIsShownWhileItFits) {
    std::FILE* shown = std::tmpfile();
    ConsoleUi console(shown);
    console.setShowProgress(true);
    std::ostringstream out, err;
    ASSERT_EQ(run({"open", fixture("animal-halfsib.txt"), "animal", "-o", "a.txt", "-q", "--pedigree",
                   fixture("animal-halfsib-pedigree.csv")},
                  out, err, console),
              kExitOk)
        << err.str();
    std::rewind(shown);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, shown)) > 0;) text.append(buf, n);
    std::fclose(shown);
    EXPECT_NE(text.find("Animal model"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace kervano::cli::testing
