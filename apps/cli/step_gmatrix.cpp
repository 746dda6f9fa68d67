/*
 * Checks the options of the G matrix analysis, then runs it on the session's phenotypes and keeps
 * the result for later pictures. Values are parsed twice with the same bounds, first to refuse bad
 * text before any step runs and again to use it, so the dereferences in the run rely on the check
 * having passed. Only the columns need a second test, against the data.
 */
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
// A 64-bit bound makes wholeNumber parse in that type; its low argument must be written as
// std::uint64_t{0} too, or the template's type cannot be deduced.
constexpr std::uint64_t kMostSeed = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::string checkGMatrix(const StepOptions& options) {
    if (const auto d = options.value("--design"); d && !parseAnovaDesign(*d))
        return "gmatrix: --design takes half or full, not " + quoted(*d);
    if (const auto b = options.value("--bootstrap"); b && !wholeNumber(*b, 0, kMostResamples))
        return "gmatrix: --bootstrap takes a number of resamples from 0 to 1000000, not " + quoted(*b);
    if (const auto s = options.value("--seed"); s && !wholeNumber(*s, std::uint64_t{0}, kMostSeed))
        return "gmatrix: --seed takes a whole number from 0 to " + std::to_string(kMostSeed) + ", not " + quoted(*s);
    if (const auto m = options.value("--qst-dims"); m && !wholeNumber(*m, 1, kMostCount))
        return "gmatrix: --qst-dims takes a number of dimensions from 1 to 32767, not " + quoted(*m);
    // The data is not loaded yet, so only the general limit applies here.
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
        // The limit is now the dataset's own: with 5 values, a list of 1-7 passed the earlier
        // check but ends here as a usage error.
        const auto columns = parseColumns(*c, maximum);
        if (!columns) {
            s.err << "kervano: " << step << ": --columns must name values from 1 to " << maximum << "\n";
            return kExitUsage;
        }
        o.columns = *columns;
    }
    const std::string path = *options.value("-o");
    // The qualified name picks the analysis, not this step function of the same name.
    const GMatrixRun run = kervano::runGMatrix(path, options.value("--csv").value_or(""), *dataset, o, s.matrixFolder);
    if (!run.written) return fail(s, step, "no report written");
    // Reached only once the report is written, so a failed run leaves the earlier results as they
    // were.
    s.results.take(run);
    if (!options.has("-q")) printReport(s, path);
    return kExitOk;
}

}  // namespace kervano::cli
