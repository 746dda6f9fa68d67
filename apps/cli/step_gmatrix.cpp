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

constexpr int kMostResamples = 1000000;
constexpr std::uint64_t kMostSeed = std::numeric_limits<std::uint64_t>::max();

std::string checkGMatrix(const StepOptions& options) {
    if (const auto d = options.value("--design"); d && !parseAnovaDesign(*d))
        return "gmatrix: --design takes half or full, not " + quoted(*d);
    if (const auto b = options.value("--bootstrap"); b && !wholeNumber(*b, 0, kMostResamples))
        return "gmatrix: --bootstrap takes a number of resamples from 0 to 1000000, not " + quoted(*b);
    if (const auto s = options.value("--seed"); s && !wholeNumber(*s, std::uint64_t{0}, kMostSeed))
        return "gmatrix: --seed takes a whole number from 0 to " + std::to_string(kMostSeed) + ", not " + quoted(*s);
    if (const auto m = options.value("--qst-dims"); m && !wholeNumber(*m, 1, kMostCount))
        return "gmatrix: --qst-dims takes a number of dimensions from 1 to 32767, not " + quoted(*m);
    if (const auto c = options.value("--columns"); c && !parseColumns(*c, kMostCount))
        return "gmatrix: --columns takes a list such as 1-5 or 1,3,7-9 of values from 1 to 32767, not " + quoted(*c);
    return {};
}

int runGMatrix(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;
    GMatrixOptions o;
    if (const auto d = options.value("--design")) o.design = *parseAnovaDesign(*d);
    if (const auto b = options.value("--bootstrap")) o.bootstrap = *wholeNumber(*b, 0, kMostResamples);
    if (const auto seed = options.value("--seed")) o.seed = *wholeNumber(*seed, std::uint64_t{0}, kMostSeed);
    if (const auto m = options.value("--qst-dims")) o.qstDimensions = *wholeNumber(*m, 1, kMostCount);
    if (const auto c = options.value("--columns")) {
        i16 maximum = 0;  // a dataset whose first family is empty names no values
        try {
            maximum = scorePositions(*dataset);
        } catch (const RuntimeError&) {
        }
        const auto columns = parseColumns(*c, maximum);
        if (!columns) {
            s.err << "kervano: " << step << ": --columns must name values from 1 to " << maximum << "\n";
            return kExitUsage;
        }
        o.columns = *columns;
    }
    const std::string path = *options.value("-o");
    const GMatrixRun run = kervano::runGMatrix(path, options.value("--csv").value_or(""), *dataset, o, s.matrixFolder,
                                                 s.phenotypeNotes);
    if (!run.status.completed()) return fail(s, step, runFailure(run.status, path));
    s.results.take(run);
    if (!options.has("-q")) printReport(s, path);
    // After the report, as the other steps do: its notes could not reach a device or a pipe.
    warnUnnoted(s, step, path, s.phenotypeNotes);
    return kExitOk;
}

}  // namespace

StepDefinition gmatrixStep() {
    return {
        .name = "gmatrix",
        .synopsis = "gmatrix -o FILE [--design half|full] [--columns 1-5] [--bootstrap N] [--seed S] [--csv FILE]  "
                    "G matrices, REML, heritable directions, multivariate QST",
        .help =
            "Usage: kervano ... gmatrix -o FILE [--design half|full] [--columns LIST] [--bootstrap N] [--seed S]\n"
            "                          [--csv FILE] [--qst-dims M] [-q]\n"
            "Multivariate genetics of the phenotype data (shape scores or measured values) for a half-sib or\n"
            "full-sib design: the among-family and within-family covariance matrices per population and pooled\n"
            "(nested sums of squares and cross-products), G and P, REML estimates beside them (every value alone\n"
            "with standard errors, the first 10 together), the heritability of every value, the eigenvalues and\n"
            "vectors of G and of P^-1 G (the most heritable direction), the among-population covariance D and\n"
            "QST, and bias-corrected percentile intervals from a bootstrap of families within populations.\n"
            "Negative components, estimates outside 0 to 1 and a G that is not positive semi-definite are\n"
            "flagged, with the raw and truncated or bent values side by side. For relative-warp scores the\n"
            "leading genetic axis and the most heritable direction are given as landmark displacements of the\n"
            "consensus, from the last R.dat and RefConf.dat the rwa step wrote. Writes the report to FILE\n"
            "(replaced).\n"
            "  --design half|full  the breeding design (default half: G = 4 x the among-family covariance;\n"
            "                      full: 2 x, an upper bound of the additive genetic covariance)\n"
            "  --columns LIST      the values to analyse, such as 1-5 or 1,3,7-9 (default: every value)\n"
            "  --bootstrap N       bootstrap resamples (default 1000; 0: none)\n"
            "  --seed S            seed of the bootstrap, from 0 to 18446744073709551615 (default 1)\n"
            "  --csv FILE          also write every matrix and estimate as a tidy CSV (replaced)\n"
            "  --qst-dims M        compare D with G in the M leading genetic dimensions (default: the fewest\n"
            "                      that hold 90% of the genetic variance, none within sampling noise)\n"
            "  -q                  do not print the report\n",
        .valueOptions = {"-o", "--design", "--columns", "--bootstrap", "--seed", "--csv", "--qst-dims"},
        .switches = {"-q"},
        .needsReport = true,
        .checkArgs = checkGMatrix,
        .run = runGMatrix,
        .pictures = {{plots::Kind::GeneticAxis}},
    };
}

}  // namespace kervano::cli
