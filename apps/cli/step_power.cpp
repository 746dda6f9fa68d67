/*
 * Turns the power command line into either a simulated study or a merge of chunk files, and writes
 * the resulting lines as one report. The check and the run both read the study's settings through
 * settingsOf, so the same text is parsed by the same rules twice: first to refuse it with a
 * message, then to use it. The run takes those settings without testing them again, so it depends
 * on the check having accepted the same options. Both modes end in one vector of lines, and
 * everything after that point (writing, the summary for the picture, printing) works on that
 * vector alone.
 */
#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// Upper limit for --replicates and for both numbers of --chunk.
constexpr int kMost = 1000000;

// "10,20,30": numbers of families, or nothing.
std::optional<std::vector<int>> familiesList(const std::string& text) {
    // One bad field refuses the whole list. For "10,20,30" the commas are found at 2 and 5, so
    // start goes 0, 3, 6 and the last field, which has no comma after it, ends the loop with 10,
    // 20, 30.
    std::vector<int> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // After a trailing comma start equals the length of the text; substr accepts that position
        // and gives an empty field instead of throwing. A count of npos takes the rest of the
        // text.
        const auto n = wholeNumber(std::string_view(text).substr(start, comma == std::string::npos ? std::string_view::npos : comma - start), 2,
                                   kMostCount);
        if (!n) return std::nullopt;
        out.push_back(*n);
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// "i/n", or nothing.
std::optional<mv::PowerChunk> chunkOf(const std::string& text) {
    // Splits at the first slash: "3/8" gives chunk 3 of 8, while "9/8" is refused because i must
    // not exceed n. Counting starts at 1, so "0/8" is refused too.
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto i = wholeNumber(std::string_view(text).substr(0, slash), 1, kMost);
    const auto n = wholeNumber(std::string_view(text).substr(slash + 1), 1, kMost);
    if (!i || !n || *i > *n) return std::nullopt;
    return mv::PowerChunk{*i, *n};
}

// Options that describe a study. checkPower refuses each of them next to --merge, so a new study
// setting has to be added here as well as in settingsOf and in valueOptions.
const char* const kSettings[] = {"--design", "--populations", "--families", "--individuals", "--h2", "--shape-axes", "--replicates",
                                 "--seed", "--qst", "--fst", "--resamples", "--simulations", "--chunk"};

// The settings of the options (each checked first); problem says what is wrong.
std::optional<mv::PowerSettings> settingsOf(const StepOptions& o, mv::PowerChunk& chunk, std::string& problem) {
    // Options that are not given leave the initial values of PowerSettings in place. Every path
    // that returns nothing has filled problem first, and checkPower relies on that.
    mv::PowerSettings s;
    // These five have no fallback here. They are looked for before anything is parsed, so a
    // missing option is reported ahead of a malformed one, and the first missing in this order is
    // the one named.
    for (const char* needed : {"--populations", "--families", "--individuals", "--h2", "--replicates"})
        if (!o.value(needed)) {
            problem = std::string("power: ") + needed + " is needed (or --merge FILE...)";
            return std::nullopt;
        }
    // An absent option counts as success and leaves the target untouched; only a value that is
    // present and out of range or malformed returns false, with problem set.
    const auto whole = [&](const char* name, int low, int high, int& into) {
        if (const auto v = o.value(name)) {
            const auto n = wholeNumber(*v, low, high);
            if (!n) {
                problem = std::string("power: ") + name + " takes a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not " + quoted(*v);
                return false;
            }
            into = *n;
        }
        return true;
    };
    // The counterpart of whole for fractions; both ends are asked for, so 0 and 1 are within the
    // range given to numberIn.
    const auto share = [&](const char* name, double& into) {
        if (const auto v = o.value(name)) {
            const auto x = numberIn(*v, 0.0, 1.0);
            if (!x) {
                problem = std::string("power: ") + name + " takes a number from 0 to 1, not " + quoted(*v);
                return false;
            }
            into = *x;
        }
        return true;
    };
    if (const auto d = o.value("--design")) {
        const auto design = parseAnovaDesign(*d);
        if (!design) {
            problem = "power: --design takes half or full, not " + quoted(*d);
            return std::nullopt;
        }
        s.design = *design;
    }
    if (const auto f = o.value("--families")) {
        const auto families = familiesList(*f);
        if (!families) {
            problem = "power: --families takes numbers of families from 2 to 32767 separated by commas, not " + quoted(*f);
            return std::nullopt;
        }
        s.families = *families;
    }
    // The || chain stops at the first failure, so problem describes the first bad option in this
    // order and no later one overwrites it.
    if (!whole("--populations", 2, kMostCount, s.populations) || !whole("--individuals", 2, kMostCount, s.individuals) ||
        !whole("--shape-axes", 1, 100, s.shapeAxes) || !whole("--replicates", 1, kMost, s.replicates) ||
        !whole("--resamples", 1, 100000, s.resamples) || !whole("--simulations", 1, 100000, s.simulations) ||
        !share("--h2", s.h2) || !share("--qst", s.qst) || !share("--fst", s.fst))
        return std::nullopt;
    // The typed zero makes wholeNumber work in 64 bits; with plain int bounds the upper half of
    // the seed range could not be expressed.
    if (const auto v = o.value("--seed")) {
        const auto seed = wholeNumber(*v, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max());
        if (!seed) {
            problem = "power: --seed takes a whole number from 0 to 18446744073709551615, not " + quoted(*v);
            return std::nullopt;
        }
        s.seed = *seed;
    }
    // The chunk goes out through the reference parameter because the return value carries the
    // settings. Without --chunk the caller's own PowerChunk stays as it was built.
    if (const auto v = o.value("--chunk")) {
        const auto c = chunkOf(*v);
        if (!c) {
            problem = "power: --chunk takes i/n with 1 <= i <= n, not " + quoted(*v);
            return std::nullopt;
        }
        chunk = *c;
    }
    // Runs last because it judges the settings and the chunk together, after each value has passed
    // its own range. An empty answer means there is no objection.
    const std::string wrong = mv::checkPowerSettings(s, chunk);
    if (!wrong.empty()) {
        problem = "power: " + wrong;
        return std::nullopt;
    }
    return s;
}

std::string checkPower(const StepOptions& o) {
    // A merge is judged on its own: settingsOf is not called, since the five needed options would
    // then be reported missing.
    if (o.has("--merge")) {
        if (o.positionals().empty()) return "power: --merge needs the chunk files to merge";
        for (const char* setting : kSettings)
            if (o.value(setting)) return std::string("power: --merge takes the chunk files alone, not ") + setting;
        return {};
    }
    // Positional arguments have a meaning only as chunk files, so one given without --merge is
    // refused by name.
    if (!o.positionals().empty()) return "power: files are merged with --merge, not " + quoted(o.positionals().front());
    mv::PowerChunk chunk;
    std::string problem;
    // The settings themselves are dropped here. Since each failure of settingsOf fills problem, an
    // empty problem is the same as acceptance, and runPower parses the options anew.
    settingsOf(o, chunk, problem);
    return problem;
}

// The lines of a file, at CR LF, a lone CR or LF.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> out;
    TextReader in(path);
    while (!in.atEnd()) {
        const std::string line = in.readLine();
        // A line from the reader may still contain LF, so it is cut again here. For "a", LF, "b",
        // LF the cuts give "a" and "b" and leave start at 4, the length.
        std::size_t start = 0;
        for (std::size_t lf = line.find('\n'); lf != std::string::npos; lf = line.find('\n', start)) {
            out.push_back(line.substr(start, lf - start));
            start = lf + 1;
        }
        // start == 0 means that no LF was found, so the line is kept even when empty. After a
        // final LF start equals the length and no extra empty line is added.
        if (start < line.size() || start == 0) out.push_back(line.substr(start));
    }
    return out;
}

int runPower(Session& s, const StepOptions& o) {
    const std::string& step = o.name();
    // Dereferenced untested, so -o must be present by now; checkPower does not look for it, and
    // the definition marks the step needsReport.
    const std::string path = *o.value("-o");
    std::vector<std::string> lines;
    if (o.has("--merge")) {
        // Files are kept in command-line order, each paired with its name. All of them are read
        // before the merge and before the output is opened, so an unreadable chunk leaves an
        // existing output file untouched.
        std::vector<std::pair<std::string, std::vector<std::string>>> chunks;
        for (const std::string& file : o.positionals()) {
            try {
                chunks.emplace_back(file, linesOf(file));
            } catch (const RuntimeError& e) {
                return fail(s, step, escapedText(file) + " cannot be read (" + e.description + ")");
            }
        }
        std::string problem;
        const auto merged = mv::mergePowerChunks(chunks, problem);
        if (!merged) return fail(s, step, problem);
        lines = *merged;
    } else {
        mv::PowerChunk chunk;
        std::string problem;
        const auto settings = settingsOf(o, chunk, problem);
        unsigned threads = 0;
        if (const auto t = o.value("--threads")) threads = *wholeNumber(*t, 0u, 1024u);
        // The callback only passes the counts on to the progress display and returns true every
        // time.
        const auto done = mv::powerStudy(*settings, chunk, threads, [](std::size_t finished, std::size_t total) {
            ui().progress("Power", static_cast<long>(finished), static_cast<long>(total));
            return true;
        });
        // Called before done is tested, so the display gets this last update whether or not the
        // study gave a result.
        ui().progress("Power", -1, 0);
        if (!done) return fail(s, step, "the study was stopped");
        lines = *done;
    }
    try {
        // Written before the results are touched: when writing fails, the session keeps the power
        // results it had.
        writeReportLines(path, lines, OpenMode::Output);
    } catch (const RuntimeError& e) {
        return fail(s, step, "cannot write " + escapedText(path) + " (" + e.description + ")");
    }
    // A whole study (not a chunk) leaves its summary for the picture.
    std::string none;
    // Lines without a summary are no error. The reason lands in none, which is not read, and
    // s.results.power keeps its earlier value.
    if (const auto summary = mv::powerSummary(lines, none)) {
        // Parallel vectors: entry k of each one comes from summary row k, so all five must be
        // filled in the same pass to stay the same length.
        plots::PowerSet set;
        for (const mv::PowerRow& row : *summary) {
            set.families.push_back(row.families);
            set.h2Power.push_back(row.h2Power);
            set.qstFstPower.push_back(row.qstFstPower);
            set.h2Coverage.push_back(row.h2Coverage);
            set.qstCoverage.push_back(row.qstCoverage);
        }
        s.results.power = std::move(set);
    }
    if (!o.has("-q")) printReport(s, path);
    return kExitOk;
}

}  // namespace

// Positional arguments are admitted for the sake of --merge, and checkPower is what refuses them
// otherwise. The run function must not be called with options that checkPower has not passed,
// because it dereferences the parsed settings directly.
StepDefinition powerStep() {
    return {
        .name = "power",
        .synopsis = "power --populations P --families F --individuals N --h2 H --replicates R -o FILE  "
                    "designs simulated before they are bred",
        .help =
            "Usage: kervano power [--design half|full] --populations P --families F[,F...] --individuals N --h2 H\n"
            "                     [--shape-axes M] --replicates R [--seed S] [--qst Q] [--fst F] [--resamples B]\n"
            "                     [--simulations S] [--chunk i/n] [--threads N] -o FILE [-q]\n"
            "       kervano power --merge FILE... -o FILE [-q]\n"
            "For each candidate design (P populations drawn at random, F families a population, N individuals a\n"
            "family) simulates R datasets of M shape axes with a known G (every axis of heritability H, G = H I,\n"
            "E = (1 - H) I, D = 2 Q / (1 - Q) G) and analyses each as gmatrix does: the bias of h2 and QST, the\n"
            "coverage of their 95% intervals (the parametric bootstrap of B resamples), the power to detect\n"
            "h2 > 0 (the likelihood-ratio test at 5%) and QST different from FST (the QST-FST test at 5%, S\n"
            "simulations). Writes FILE: the settings, one row per replicate and axis, and the summary table,\n"
            "one row per number of families (plot power-curve draws it). Replicates run on every core, each\n"
            "seeded by its number, so a study splits into chunks run anywhere (GNU parallel, a Slurm job array):\n"
            "--chunk i/n writes the rows of chunk i of n, and power --merge joins the n chunk files into the file\n"
            "the unsplit study writes, byte for byte.\n"
            "  --design half|full  the breeding design (default half)\n"
            "  --populations P     populations (at least 2)\n"
            "  --families F,...    families a population, one design each: 10,20,40\n"
            "  --individuals N     individuals a family\n"
            "  --h2 H              the heritability of every axis (0 to 1)\n"
            "  --shape-axes M      shape axes (default 1)\n"
            "  --replicates R      datasets a design\n"
            "  --seed S            seed of the study (default 1)\n"
            "  --qst Q             the QST of every axis (default 0.3)\n"
            "  --fst F             the FST QST is tested against (default 0.1)\n"
            "  --resamples B       resamples of each dataset's intervals (default 199)\n"
            "  --simulations S     simulations of each dataset's QST-FST test (default 199)\n"
            "  --chunk i/n         the replicates of chunk i of n only\n"
            "  --threads N         threads (default 0: every core; the same result for any)\n"
            "  --merge FILE...     join the chunk files of one study instead of simulating\n"
            "  -q                  do not print the output\n",
        .valueOptions = {"-o", "--design", "--populations", "--families", "--individuals", "--h2", "--shape-axes", "--replicates",
                         "--seed", "--qst", "--fst", "--resamples", "--simulations", "--chunk", "--threads"},
        .switches = {"-q", "--merge"},
        .needsReport = true,
        .maxPositionals = -1,
        .checkArgs = checkPower,
        .run = runPower,
        .positionalsAreInputs = true,
        .pictures = {{plots::Kind::Power}},
    };
}

}  // namespace kervano::cli
