// The procanova step: the Procrustes ANOVA of the landmark dataset, as the window's button runs it.
#include <cstdint>
#include <limits>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// The check and the run use the same limits. The run dereferences the parsed numbers without a
// test, so a limit changed in only one of the two places would let it reach an empty value.
constexpr int kMostPermutations = 1000000;
constexpr unsigned kMostThreads = 1024;
// The full range of a 64-bit seed; the error message prints this constant, whereas the limits for
// permutations and threads are spelled out in their messages and must be changed there by hand.
constexpr std::uint64_t kMostSeed = std::numeric_limits<std::uint64_t>::max();

// Returns the first problem found, or an empty string to accept. An option that is not given
// passes, because each test first asks whether there is a value.
std::string checkProcAnova(const StepOptions& options) {
    if (const auto n = options.value("--permutations"); n && !wholeNumber(*n, 0, kMostPermutations))
        return "procanova: --permutations takes a number of permutations from 0 to 1000000, not " + quoted(*n);
    // The typed zero makes wholeNumber parse in 64 bits, matching kMostSeed.
    if (const auto s = options.value("--seed"); s && !wholeNumber(*s, std::uint64_t{0}, kMostSeed))
        return "procanova: --seed takes a whole number from 0 to " + std::to_string(kMostSeed) + ", not " + quoted(*s);
    // Zero is refused here: the default number of threads is had by leaving the option out, not by
    // a special value.
    if (const auto t = options.value("--threads"); t && !wholeNumber(*t, 1u, kMostThreads))
        return "procanova: --threads takes a number of threads from 1 to 1024, not " + quoted(*t);
    // The report and the CSV are written by the same run, so one path for both would make one
    // overwrite the other. The -o value is dereferenced only when --csv is given, and must be
    // present then.
    const auto csv = options.value("--csv");
    if (csv && exchange::samePath(*csv, *options.value("-o")))
        return "procanova: --csv needs a file of its own, not the report " + escapedText(*csv);
    return {};
}

int runProcAnova(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    // Without a dataset the step ends with the failure code and adds no message of its own.
    const auto dataset = landmarkData(s, step);
    if (!dataset) return kExitFailed;
    // Starts from the defaults of ProcAnovaOptions; only options that were given replace them. The
    // dereferences rely on checkProcAnova having accepted the same text within the same limits.
    ProcAnovaOptions o;
    o.scale = options.has("--scale");
    if (const auto n = options.value("--permutations")) o.permutations = *wholeNumber(*n, 0, kMostPermutations);
    if (const auto seed = options.value("--seed")) o.seed = *wholeNumber(*seed, std::uint64_t{0}, kMostSeed);
    if (const auto t = options.value("--threads")) o.threads = *wholeNumber(*t, 1u, kMostThreads);
    const std::string path = *options.value("-o");
    // When --csv is absent, an empty path is handed to the analysis in its place.
    const std::string csv = options.value("--csv").value_or("");
    // The dataset holds its configurations in space or in plane. Space is tried first and plane is
    // then dereferenced without a test, so one of the two must be set.
    ProcAnovaRun run =
        dataset->space ? runProcrustesAnova(path, csv, *dataset->space, o, s.replicates, false, s.landmarkNotes)
                       : runProcrustesAnova(path, csv, *dataset->plane, o, s.replicates, false, s.landmarkNotes);
    // Returning here keeps a failed run away from the printing, the warning and the stored
    // results, so the session keeps what an earlier run left.
    if (!run.status.completed()) return fail(s, step, runFailure(run.status, path));
    if (!options.has("-q")) printReport(s, path);
    warnUnnoted(s, step, path, s.landmarkNotes);
    // Comes last because the run is moved into the session's results; its status has to be read
    // before this, and nothing may use run afterwards.
    s.results.take(std::move(run));
    return kExitOk;
}

}  // namespace

// Ties the check to the run, which needs it to have passed first. A new option must be listed
// under valueOptions or switches here, as well as being read in the run.
StepDefinition procanovaStep() {
    return {
        .name = "procanova",
        .synopsis = "procanova -o FILE [--permutations N] [--seed S] [--threads N] [--scale] [--csv FILE] [-q]  "
                    "Procrustes ANOVA of populations, families and individuals",
        .help =
            "Usage: kervano ... procanova -o FILE [--permutations N] [--seed S] [--threads N] [--scale] [--csv FILE]\n"
            "                            [-q]\n"
            "Procrustes ANOVA of the landmark dataset for its population -> family -> individual design: the\n"
            "squared Procrustes distances of the aligned configurations (the fit of rwa) partitioned among\n"
            "populations, among families within them and within families; each level is tested against the\n"
            "level below it (populations against families, families against the individuals within them) by\n"
            "Goodall's F and by permutations that keep the design, and gives its variance component and\n"
            "share. The same table for centroid size, of the configurations as loaded, stands beside it.\n"
            "When the groups table beside the opened points file gives replicate measurements (import\n"
            "--replicate), individuals are a level of their own, tested against the replicates: the report\n"
            "gives the measurement error and the repeatability. Writes the report to FILE (replaced).\n"
            "  --permutations N  permutations of each test, from 0 to 1000000 (default 999; 0: none)\n"
            "  --seed S          seed of the permutations, from 0 to 18446744073709551615 (default 1)\n"
            "  --threads N       threads the permutations run on, from 1 to 1024 (default: every core); the\n"
            "                    result is the same for any number\n"
            "  --scale           scale every configuration to unit centroid size after the alignment\n"
            "  --csv FILE        also write the tables as a CSV (replaced), one row per line of each table:\n"
            "                    variable,term,SS,df,MS,F,p_goodall,p_permutation,Z,component,share\n"
            "  -q                do not print the report\n",
        .valueOptions = {"-o", "--permutations", "--seed", "--threads", "--csv"},
        .switches = {"-q", "--scale"},
        .needsReport = true,
        .checkArgs = checkProcAnova,
        .run = runProcAnova,
        .pictures = {{plots::Kind::Permutations}},
    };
}

}  // namespace kervano::cli
