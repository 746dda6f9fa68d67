/*
 * Converts files of other formats into one points file and reports what was found. The check
 * refuses missing names and bad formats before any step runs, and the run relies on it when it
 * dereferences -o and the format. The import writes to disk and records its sources in the
 * session, but does not itself load the session's data object.
 */
#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {

std::string checkImport(const StepOptions& options) {
    if (options.positionals().empty()) return "import: name at least one file to import";
    if (!options.value("-o")) return "import: name the points file to write with -o OUT.txt";
    if (const auto format = options.value("--format"); format && !exchange::parseFormat(*format))
        return "import: --format takes tps, nts, morphologika, csv or kervano, not " + quoted(*format);
    // An option left out passes; one given as empty text is refused, because the run turns a
    // missing option into empty text and could not tell the two apart.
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
    // Appended, not assigned, so the sources of earlier steps stay protected from later exports as
    // well.
    s.inputs.insert(s.inputs.end(), files.begin(), files.end());
    exchange::Imported r;
    try {
        r = exchange::importFiles(files, output, o);
    } catch (const exchange::ExchangeError& e) {
        return fail(s, options.name(), std::string(e.what()) + "\nnothing was written");
    }
    // Phenotype files get a message without counts, since specimens, landmarks and groups are
    // reported for landmark data only.
    if (r.phenotypes)
        s.out << output << ": phenotypes, rewritten as open reads them\n";
    else
        s.out << output << ": " << r.specimens << " specimens of " << r.landmarks << " landmarks in " << r.populations
              << (r.populations == 1 ? " population" : " populations") << " and " << r.families
              << (r.families == 1 ? " family" : " families") << "; their keys in " << exchange::groupsPath(output)
              << "\n";
    return kExitOk;
}

}  // namespace kervano::cli
