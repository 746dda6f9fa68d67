/*
 * Runs the multivariate genetics step: the options are checked as text, turned into a
 * GMatrixOptions, joined with the phenotype data and any side tables, and passed to the library's
 * analysis. Checking and running are separate passes over the same options. checkGMatrix needs no
 * dataset and returns a message for the first problem, while runGMatrix parses the values again
 * and dereferences most results without a test. The bounds in the two must therefore stay equal.
 * Limits that depend on the data, such as the number of columns, are tested in the second pass.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// The limit for resamples, skewers, directions, permutations and simulations alike. The messages
// in checkGMatrix spell out 1000000, so a new limit means new texts there too.
constexpr int kMostResamples = 1000000;
// The whole 64-bit range is open to seeds; its top, 18446744073709551615, is also written out in
// the help.
constexpr std::uint64_t kMostSeed = std::numeric_limits<std::uint64_t>::max();

// A list of numbers separated by commas, "." their decimal point whatever the user's setting
// (the comma separates them), or nothing.
std::optional<std::vector<double>> numberList(const std::string& text) {
    std::vector<double> out;
    std::size_t start = 0;
    // Each pass takes the text up to the next comma, and the pass that finds no comma returns the
    // list. "0.5, -1" gives 0.5 and then -1.
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // After a trailing comma, start equals the length of the text, which substr allows and
        // answers with an empty string. So "1," ends in an empty part and is refused, as is
        // "1,,2".
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        double x = 0.0;
        // from_chars does not skip leading blanks, hence the trimming above. That removes spaces
        // alone, so a tab beside a number still makes the list fail.
        const auto r = std::from_chars(part.data(), part.data() + part.size(), x);
        // from_chars is content with a leading number, so the end pointer has to be compared:
        // "1.5x" stops at the x and is refused. It also reads "inf" and "nan" as numbers, which
        // isfinite turns away. One bad part rejects the whole list.
        if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size() || !std::isfinite(x)) return std::nullopt;
        out.push_back(x);
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// Returns the message for the first problem met, in the order of the tests, and ends with the
// shared checkCsv. Single values come first, then the options that depend on one another. A test
// loosened here without the same change in runGMatrix would let an empty optional be dereferenced
// there.
std::string checkGMatrix(const StepOptions& options) {
    if (const auto d = options.value("--design"); d && !parseAnovaDesign(*d))
        return "gmatrix: --design takes half or full, not " + quoted(*d);
    if (const auto b = options.value("--bootstrap"); b && !wholeNumber(*b, 0, kMostResamples))
        return "gmatrix: --bootstrap takes a number of resamples from 0 to 1000000, not " + quoted(*b);
    // The zero is typed as 64-bit so that both bounds have the type of the seed; a plain 0 would
    // be an int beside a 64-bit limit.
    if (const auto s = options.value("--seed"); s && !wholeNumber(*s, std::uint64_t{0}, kMostSeed))
        return "gmatrix: --seed takes a whole number from 0 to " + std::to_string(kMostSeed) + ", not " + quoted(*s);
    if (const auto m = options.value("--qst-dims"); m && !wholeNumber(*m, 1, kMostCount))
        return "gmatrix: --qst-dims takes a number of dimensions from 1 to 32767, not " + quoted(*m);
    // The data are not loaded yet, so this judges the form of the list and the general limit.
    // Whether the dataset has that many values is tested in runGMatrix.
    if (const auto c = options.value("--columns"); c && !parseColumns(*c, kMostCount))
        return "gmatrix: --columns takes a list such as 1-5 or 1,3,7-9 of values from 1 to 32767, not " + quoted(*c);
    // The runner takes every word other than "family" as parametric, so this test is what stops a
    // misspelt method from silently selecting the default.
    if (const auto i = options.value("--intervals"); i && *i != "parametric" && *i != "family")
        return "gmatrix: --intervals takes parametric or family, not " + quoted(*i);
    if (const auto t = options.value("--threads"); t && !wholeNumber(*t, 0, 1024))
        return "gmatrix: --threads takes a number of threads from 0 (every core) to 1024, not " + quoted(*t);
    // These counts start at 1, while the permutations and simulations in the next loop may be 0.
    for (const char* count : {"--skewers", "--directions"})
        if (const auto n = options.value(count); n && !wholeNumber(*n, 1, kMostResamples))
            return std::string("gmatrix: ") + count + " takes a number from 1 to 1000000, not " + quoted(*n);
    for (const char* count : {"--permutations", "--simulations"})
        if (const auto n = options.value(count); n && !wholeNumber(*n, 0, kMostResamples))
            return std::string("gmatrix: ") + count + " takes a number from 0 to 1000000, not " + quoted(*n);
    if (const auto k = options.value("--subspace-dims"); k && !wholeNumber(*k, 1, kMostCount))
        return "gmatrix: --subspace-dims takes a number of eigenvectors from 1 to 32767, not " + quoted(*k);
    if (const auto g = options.value("--selection-gradient"); g && !numberList(*g))
        return "gmatrix: --selection-gradient takes numbers separated by commas (\".\" decimals), not " + quoted(*g);
    if (const auto f = options.value("--fst")) {
        // The second test shuts out the upper end itself: 0.99 passes and 1 does not. Written as a
        // negated "less than", it would refuse a NaN as well.
        const auto x = numberIn(*f, 0.0, 1.0);
        if (!x || !(*x < 1.0)) return "gmatrix: --fst takes a number from 0 to below 1, not " + quoted(*f);
    }
    // Both options supply the FST that QST is compared with, one as a number and the other from
    // genotypes, so giving both would leave two sources for one figure.
    if (options.value("--fst") && options.value("--markers")) return "gmatrix: give --fst or --markers, not both";
    // The table is handed on only while --covariates is resolved; without that list the file would
    // be read and then not used.
    if (options.value("--covariate-table") && !options.value("--covariates"))
        return "gmatrix: --covariate-table needs --covariates to say which of its columns to use";
    // --directions is not in this list because the mean evolvabilities it serves are reported
    // without a comparison of G.
    for (const char* needs : {"--skewers", "--permutations", "--subspace-dims"})
        if (options.value(needs) && !options.has("--compare-g"))
            return std::string("gmatrix: ") + needs + " needs --compare-g";
    if (options.value("--simulations") && !options.value("--fst") && !options.value("--markers"))
        return "gmatrix: --simulations needs --fst or --markers";
    return checkCsv(options);
}

// The dataset comes first because the column limit and the covariates are both resolved against
// it. Side tables are read next, then the covariates, and the analysis starts once all of that has
// succeeded, so a failure on the way returns before the report path is used.
int runGMatrix(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;
    // An option that is not given leaves its field as GMatrixOptions initialises it. The defaults
    // quoted in the help are therefore not set here, and a change to one has to be made in both
    // places.
    GMatrixOptions o;
    // From here on the parsed values are dereferenced directly, which relies on checkGMatrix
    // having accepted the same text with the same bounds.
    if (const auto d = options.value("--design")) o.design = *parseAnovaDesign(*d);
    if (const auto b = options.value("--bootstrap")) o.bootstrap = *wholeNumber(*b, 0, kMostResamples);
    if (const auto seed = options.value("--seed")) o.seed = *wholeNumber(*seed, std::uint64_t{0}, kMostSeed);
    if (const auto m = options.value("--qst-dims")) o.qstDimensions = *wholeNumber(*m, 1, kMostCount);
    if (const auto i = options.value("--intervals")) o.intervals = *i == "family" ? mv::IntervalMethod::Family : mv::IntervalMethod::Parametric;
    // The bounds are unsigned here and plain int in checkGMatrix, but the range is the same, 0 to
    // 1024.
    if (const auto t = options.value("--threads")) o.threads = *wholeNumber(*t, 0u, 1024u);
    o.compareG = options.has("--compare-g");
    if (const auto n = options.value("--skewers")) o.skewers = *wholeNumber(*n, 1, kMostResamples);
    if (const auto n = options.value("--permutations")) o.permutations = *wholeNumber(*n, 0, kMostResamples);
    if (const auto n = options.value("--subspace-dims")) o.subspaceDims = *wholeNumber(*n, 1, kMostCount);
    if (const auto n = options.value("--directions")) o.directions = *wholeNumber(*n, 1, kMostResamples);
    if (const auto n = options.value("--simulations")) o.simulations = *wholeNumber(*n, 0, kMostResamples);
    if (const auto g = options.value("--selection-gradient")) o.selectionGradient = *numberList(*g);
    if (const auto f = options.value("--fst")) o.fst = *numberIn(*f, 0.0, 1.0);
    if (const auto c = options.value("--columns")) {
        i16 maximum = 0;  // a dataset whose first family is empty names no values
        // The error is swallowed on purpose: maximum stays 0, and the column list is then judged
        // against that instead of the step ending in an exception.
        try {
            maximum = scorePositions(*dataset);
        } catch (const RuntimeError&) {
        }
        // The second parse uses the real number of values. With three values in the data, "1-5"
        // gets past checkGMatrix but not past this, and the message names 3 as the limit.
        const auto columns = parseColumns(*c, maximum);
        if (!columns) {
            s.err << "kervano: " << step << ": --columns must name values from 1 to " << maximum << "\n";
            // A wrong column list is a mistake in the command line, so it returns the usage code,
            // unlike the data and file errors around it, which return kExitFailed.
            return kExitUsage;
        }
        o.columns = *columns;
    }
    // The tables beside the data: covariates and marker genotypes.
    std::optional<mv::CovariateTable> table;
    // Without the option the optional stays empty, and that is how the covariate step below knows
    // there is no table to search.
    if (const auto t = options.value("--covariate-table"))
        if (!exchangeAction(s, step, [&] { table = exchange::readCovariateFile(*t); })) return kExitFailed;
    // The genotypes go straight into the options. An exchange error while reading ends the step
    // with kExitFailed, as for the covariate table.
    if (const auto m = options.value("--markers"))
        if (!exchangeAction(s, step, [&] { o.markers = exchange::readMarkerFile(*m); })) return kExitFailed;
    // This has to follow the reading of the table, since a name in the list may be one of its
    // columns.
    if (const auto list = options.value("--covariates")) {
        std::string problem;
        // A null pointer stands for "no table". The call returns the covariates, puts their values
        // into o.covariateValues and explains a refusal in problem, which becomes the step's error
        // message.
        const auto covariates = mv::covariateColumns(*dataset, *list, table ? &*table : nullptr, o.covariateValues, problem);
        if (!covariates) return fail(s, step, problem);
        o.covariates = *covariates;
    }
    const std::string path = *options.value("-o");
    // The qualified name is needed because the runner in this namespace has the same name as the
    // library function. A missing --csv is passed on as an empty path.
    const GMatrixRun run = kervano::runGMatrix(path, options.value("--csv").value_or(""), *dataset, o, s.matrixFolder,
                                                 false, s.phenotypeNotes);
    // The exit code comes from here, so the outcome held in run has to be passed on even when
    // printing is switched off with -q.
    return finishGeneticsStep(s, step, run, path, options.has("-q"));
}

}  // namespace

// An option added to this step has to be listed here, checked in checkGMatrix and copied in
// runGMatrix. If it names a file to be read, it belongs in inputOptions as well, as the covariate
// table and the markers do.
StepDefinition gmatrixStep() {
    return {
        .name = "gmatrix",
        .synopsis = "gmatrix -o FILE [--design half|full] [--columns 1-5] [--bootstrap N] [--seed S] [--csv FILE]  "
                    "G matrices, REML, intervals, covariates, G compared, QST against FST",
        .help =
            "Usage: kervano ... gmatrix -o FILE [--design half|full] [--columns LIST] [--bootstrap N] [--seed S]\n"
            "                          [--csv FILE] [--qst-dims M] [--intervals parametric|family] [--threads N]\n"
            "                          [--covariates LIST [--covariate-table FILE]] [--compare-g [--skewers N]\n"
            "                          [--permutations N] [--subspace-dims K]] [--directions N]\n"
            "                          [--selection-gradient LIST] [--fst F | --markers FILE] [--simulations N] [-q]\n"
            "Multivariate genetics of the phenotype data (shape scores or measured values) for a half-sib or\n"
            "full-sib design: the among-family and within-family covariance matrices per population and pooled\n"
            "(nested sums of squares and cross-products), G and P, REML estimates beside them (every value alone\n"
            "with standard errors, likelihood-ratio tests of its variances against 0 and the profile-likelihood\n"
            "interval of its h2; the first 10 together, the gradient checked on the boundary before the search\n"
            "says converged), the heritability of every value, the eigenvalues and vectors of G and of P^-1 G\n"
            "(the most heritable direction), the among-population covariance D and QST, and 95% intervals from\n"
            "a parametric bootstrap of the REML fit that draws the populations anew (or from a bootstrap of\n"
            "families within populations), with a warning where populations have fewer than 10 families.\n"
            "Negative components, estimates outside 0 to 1 and a G that is not positive semi-definite are\n"
            "flagged, with the raw and truncated or bent values side by side; shape scores with less than 0.1%\n"
            "of the variance are left out. Evolvability, respondability and conditional evolvability of G are\n"
            "averaged over random directions. For relative-warp scores the leading genetic axis, the most\n"
            "heritable direction and the response to selection are given as landmark displacements of the\n"
            "consensus, from the last R.dat and RefConf.dat the rwa step wrote. Writes the report to FILE\n"
            "(replaced).\n"
            "  --design half|full  the breeding design (default half: G = 4 x the among-family covariance;\n"
            "                      full: 2 x, whose variances are upper bounds of the additive ones)\n"
            "  --columns LIST      the values to analyse, such as 1-5 or 1,3,7-9 (default: every value)\n"
            "  --bootstrap N       resamples of the intervals (default 1000; 0: none)\n"
            "  --seed S            seed of every resample, permutation and simulation, from 0 to\n"
            "                      18446744073709551615 (default 1)\n"
            "  --intervals parametric|family\n"
            "                      the parametric bootstrap of the REML fit (default), or the bootstrap of the\n"
            "                      families within populations, whose intervals leave out the sampling of the\n"
            "                      populations themselves\n"
            "  --threads N         threads of the resamples (default 0: every core; the same result for any)\n"
            "  --csv FILE          also write every matrix and estimate as a tidy CSV (replaced)\n"
            "  --qst-dims M        compare D with G in the M leading genetic dimensions (default: the fewest\n"
            "                      that hold 90% of the genetic variance, none within sampling noise)\n"
            "  --covariates LIST   fixed effects, separated by commas: values of the data by number or name\n"
            "                      (3, V3, RW3), or columns of the covariate table (numbers, or the levels of a\n"
            "                      factor such as sex); each must vary within families\n"
            "  --covariate-table FILE\n"
            "                      a CSV or TSV table of the specimens, keyed by a column \"key\" (P.F.I) or by\n"
            "                      the columns population, family and individual (the import's groups table,\n"
            "                      the export-csv table of centroid sizes for allometry)\n"
            "  --compare-g         compare G between the populations: random skewers with a permutation null,\n"
            "                      Krzanowski's common subspace\n"
            "  --skewers N         random selection gradients of the random skewers (default 1000)\n"
            "  --permutations N    permutations of families between two populations (default 999)\n"
            "  --subspace-dims K   leading eigenvectors of each G in the common subspace (default: half the\n"
            "                      values; no more than every bent G varies in)\n"
            "  --directions N      random directions of the mean evolvabilities (default 1000)\n"
            "  --selection-gradient LIST\n"
            "                      a selection gradient, one number per value asked for (\".\" decimals,\n"
            "                      separated by commas): the response dz = G beta\n"
            "  --fst F             FST of neutral markers, for QST against FST (Whitlock & Guillaume 2009;\n"
            "                      Martin, Chapuis & Goudet 2008)\n"
            "  --markers FILE      neutral marker genotypes: FST by Weir & Cockerham 1984, resampled over loci;\n"
            "                      a CSV or TSV table, its header \"population\" then one name per locus, each\n"
            "                      line an individual: its population (P, or its key P.F.I) and its genotypes\n"
            "                      as 120/124 (NA when not typed)\n"
            "  --simulations N     simulations of the QST-FST tests (default 999)\n"
            "  -q                  do not print the report\n",
        .valueOptions = {"-o", "--design", "--columns", "--bootstrap", "--seed", "--csv", "--qst-dims", "--intervals",
                         "--threads", "--covariates", "--covariate-table", "--skewers", "--permutations", "--subspace-dims",
                         "--directions", "--selection-gradient", "--fst", "--markers", "--simulations"},
        .switches = {"-q", "--compare-g"},
        .needsReport = true,
        .checkArgs = checkGMatrix,
        .run = runGMatrix,
        .inputOptions = {"--covariate-table", "--markers"},
        .pictures = {{plots::Kind::GeneticAxis}},
    };
}

}  // namespace kervano::cli
