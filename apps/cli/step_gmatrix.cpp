#include <charconv>
#include <ostream>

#include "cli.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// A whole non-negative number of at most max, or nothing.
template <class T>
std::optional<T> wholeNumber(const std::string& text, T max) {
    T value{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < T{} || value > max) return std::nullopt;
    return value;
}

constexpr int kMostResamples = 1000000;

}  // namespace

std::string checkGMatrix(const StepOptions& options) {
    if (const auto d = options.value("--design"); d && !parseAnovaDesign(*d))
        return "gmatrix: --design takes half or full, not '" + *d + "'";
    if (const auto b = options.value("--bootstrap"); b && !wholeNumber(*b, kMostResamples))
        return "gmatrix: --bootstrap takes a number of resamples from 0 to 1000000, not '" + *b + "'";
    if (const auto s = options.value("--seed"); s && !wholeNumber(*s, std::uint64_t(-1)))
        return "gmatrix: --seed takes a whole number, not '" + *s + "'";
    if (const auto m = options.value("--qst-dims"); m && (!wholeNumber(*m, 32767) || *wholeNumber(*m, 32767) < 1))
        return "gmatrix: --qst-dims takes a number of dimensions from 1, not '" + *m + "'";
    if (const auto c = options.value("--columns"); c && !parseColumns(*c, 32767))
        return "gmatrix: --columns takes a list such as 1-5 or 1,3,7-9, not '" + *c + "'";
    return {};
}

int runGMatrix(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;
    GMatrixOptions o;
    if (const auto d = options.value("--design")) o.design = *parseAnovaDesign(*d);
    if (const auto b = options.value("--bootstrap")) o.bootstrap = *wholeNumber(*b, kMostResamples);
    if (const auto seed = options.value("--seed")) o.seed = *wholeNumber(*seed, std::uint64_t(-1));
    if (const auto m = options.value("--qst-dims")) o.qstDimensions = *wholeNumber(*m, 32767);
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
    const GMatrixRun run = kervano::runGMatrix(path, options.value("--csv").value_or(""), *dataset, o, s.matrixFolder);
    if (!run.written) return fail(s, step, "no report written");
    s.results.take(run);
    if (!options.has("-q")) printReport(s, path);
    return kExitOk;
}

}  // namespace kervano::cli
