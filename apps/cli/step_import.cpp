#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

std::string checkImport(const StepOptions& options) {
    if (options.positionals().empty()) return "import: name at least one file to import";
    if (!options.value("-o")) return "import: name the points file to write with -o OUT.txt";
    if (const auto format = options.value("--format"); format && !exchange::parseFormat(*format))
        return "import: --format takes tps, nts, morphologika, csv or kervano, not " + quoted(*format);
    for (const char* rule : {"--population", "--family", "--individual"})
        if (const auto text = options.value(rule); text && text->empty())
            return std::string("import: ") + rule + " takes a column name or a regular expression, not ''";
    return {};
}

int runImport(Session& s, const StepOptions& options) {
    exchange::ImportOptions o;
    if (const auto format = options.value("--format")) o.format = *exchange::parseFormat(*format);
    o.curves = !options.has("--no-curves");
    o.applyScale = options.has("--apply-scale");
    o.negativeMissing = options.has("--negative-missing");
    o.population = options.value("--population").value_or("");
    o.family = options.value("--family").value_or("");
    o.individual = options.value("--individual").value_or("");
    const std::string output = *options.value("-o");
    const auto& files = options.positionals();
    s.inputs.insert(s.inputs.end(), files.begin(), files.end());
    exchange::Imported r;
    try {
        r = exchange::importFiles(files, output, o);
    } catch (const exchange::ExchangeError& e) {
        return fail(s, options.name(), std::string(e.what()) + "\nnothing was written");
    }
    if (r.phenotypes)
        s.out << output << ": phenotypes, rewritten as open reads them\n";
    else
        s.out << output << ": " << r.specimens << " specimens of " << r.landmarks << " landmarks in " << r.populations
              << (r.populations == 1 ? " population" : " populations") << " and " << r.families
              << (r.families == 1 ? " family" : " families") << "; their keys in " << exchange::groupsPath(output)
              << (r.curves.empty() ? "" : "; the curves table of their TPS curves in " + exchange::curvesPath(output))
              << "\n";
    return kExitOk;
}

}  // namespace

StepDefinition importStep() {
    return {
        .name = "import",
        .synopsis = "import FILE... -o OUT.txt [OPTIONS]  convert TPS, NTS, Morphologika and CSV files",
        .help = "Usage: kervano import FILE... -o OUT.txt [--format F] [--no-curves] [--apply-scale]\n"
                "                      [--negative-missing] [--population R] [--family R] [--individual R]\n"
                "Reads landmark data in TPS, NTS, Morphologika or CSV/TSV form (or a Kervano points or\n"
                "phenotypes file saved with LF line ends or a byte-order mark) and writes OUT.txt as open\n"
                "reads it, with the key of every specimen in OUT.groups.csv and, for TPS files with curves,\n"
                "the curves table in OUT.curves.csv (each CURVES= block an open curve after the fixed\n"
                "landmarks, its interior points sliding: what slide --curves takes). Nothing is written when\n"
                "a file is refused; the message names the file and the line. FILE - is standard input; each\n"
                "file is read once, so a pipe serves as well as a file.\n"
                "  --format F          tps, nts, morphologika, csv or kervano (default: told from the content)\n"
                "  --no-curves         leave out TPS curve points (default: landmarks after the fixed ones)\n"
                "  --apply-scale       multiply TPS coordinates by their SCALE=\n"
                "  --negative-missing  a negative coordinate marks a missing landmark (refused)\n"
                "  --population R      population of each specimen: the column, label or TPS tag named R, or\n"
                "  --family R          the group of the regular expression R in the specimen id; labels are\n"
                "  --individual R      numbered 1, 2, ... in order of first appearance (families within their\n"
                "                      population, individuals within their family)\n"
                "Without rules, ids that are all keys P.F.I give those numbers; otherwise a level without a\n"
                "rule is 1 and the individual is the specimen's running number within its family.\n"
                "A wide CSV has one row per specimen: the id, grouping columns, then x1 y1 x2 y2 ...; a long\n"
                "one has one row per landmark with columns specimen, landmark, x and y.\n",
        .valueOptions = {"-o", "--format", "--population", "--family", "--individual"},
        .switches = {"--no-curves", "--apply-scale", "--negative-missing"},
        .maxPositionals = -1,
        .checkArgs = checkImport,
        .run = runImport,
        .positionalsAreInputs = true,
        .besideOutputs = {{"-o", exchange::groupsPath}, {"-o", exchange::curvesPath}},
    };
}

}  // namespace kervano::cli
