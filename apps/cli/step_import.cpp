/*
 * Converts landmark or phenotype files from other programs into one points file and reports what
 * came of it. checkImport vets the arguments, runImport turns them into ImportOptions and calls
 * exchange::importFiles, and the rest of the runner words the result. Results go to the session's
 * output and warnings to its error stream. The companion files named in the messages get their
 * paths from the same functions that the definition lists in besideOutputs.
 */
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

// The value of --missing: a number as the files write it, "." its decimal point whatever the
// user's regional setting.
std::optional<double> missingValueOf(std::string_view text) {
    double value = 0.0;
    // from_chars ignores the regional setting but stops quietly at the first character it cannot
    // use, so the end pointer is compared below. "-999" is read to its end, while "9999,5" stops
    // at the comma and is refused.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // "nan" and "inf" are numbers to from_chars. A NaN would never compare equal to a coordinate,
    // so a marker has to be finite.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The specimens left out for their missing landmarks, one line each, with their family (and, for a
// replicate measurement, what is left of its individual).
void reportDropped(Session& s, const std::vector<exchange::DroppedSpecimen>& dropped) {
    for (const exchange::DroppedSpecimen& d : dropped) {
        std::string landmarks;
        // The separator goes before each number except the first, so landmarks 3 and 7 become "3,
        // 7".
        for (const std::size_t l : d.landmarks) landmarks += (landmarks.empty() ? "" : ", ") + std::to_string(l);
        s.out << "  left out: " << d.key << " (" << d.name << ", " << escapedText(d.file) << ":" << d.line
              << ") of family " << d.family << ", which keeps " << d.familyLeft
              << (d.familyLeft == 1 ? " specimen" : " specimens") << "; missing "
              << (d.landmarks.size() == 1 ? "landmark " : "landmarks ") << landmarks;
        // A value above 0 is the number of the individual that the specimen measured; 0 means it
        // was no replicate, and the line ends with its landmarks.
        if (d.replicateOf > 0) {
            s.out << "; it measured individual " << d.replicateOf << " of the family, which keeps ";
            // When the last measurement is gone the individual itself drops out, so the wording
            // changes instead of saying that it keeps 0 measurements.
            if (d.replicatesLeft == 0)
                s.out << "no measurement and is left out";
            else
                s.out << d.replicatesLeft << (d.replicatesLeft == 1 ? " measurement" : " measurements");
        }
        s.out << "\n";
    }
}

// Returns the first problem as a message and an empty string when there is none. runImport
// dereferences the output path and the format without testing them, so both have to be settled
// here.
std::string checkImport(const StepOptions& options) {
    if (options.positionals().empty()) return "import: name at least one file to import";
    if (!options.value("-o")) return "import: name the points file to write with -o OUT.txt";
    if (const auto format = options.value("--format"); format && !exchange::parseFormat(*format))
        return "import: --format takes tps, nts, morphologika, csv, kervano, fcsv or pts, not " + quoted(*format);
    // runImport uses an empty string to mean that no rule was given. An empty rule from the
    // command line would look the same and be dropped without a word, so it is refused.
    for (const char* rule : {"--population", "--family", "--individual", "--replicate"})
        if (const auto text = options.value(rule); text && text->empty())
            return std::string("import: ") + rule + " takes a column name or a regular expression, not ''";
    // The runner assigns the parsed optional as it is, so a bad number let through here would turn
    // into "no marker" instead of an error. The same holds for the method of --estimate below.
    if (const auto value = options.value("--missing"); value && !missingValueOf(*value))
        return "import: --missing takes the number that marks a missing coordinate (-999, 9999.5), not " + quoted(*value);
    if (const auto method = options.value("--estimate"); method && !missing::parseMethod(*method))
        return "import: --estimate takes tps, regression or drop, not " + quoted(*method);
    return {};
}

int runImport(Session& s, const StepOptions& options) {
    exchange::ImportOptions o;
    if (const auto format = options.value("--format")) o.format = *exchange::parseFormat(*format);
    // The switch is negative and the field positive, so curves are kept unless --no-curves is
    // given.
    o.curves = !options.has("--no-curves");
    o.applyScale = options.has("--apply-scale");
    o.negativeMissing = options.has("--negative-missing");
    if (const auto value = options.value("--missing")) o.missingValue = missingValueOf(*value);
    if (const auto method = options.value("--estimate")) o.estimate = missing::parseMethod(*method);
    // For these four rules an empty string means that the option is absent.
    o.population = options.value("--population").value_or("");
    o.family = options.value("--family").value_or("");
    o.individual = options.value("--individual").value_or("");
    o.replicate = options.value("--replicate").value_or("");
    const std::string output = *options.value("-o");
    const auto& files = options.positionals();
    // The files join the session's inputs before the import is tried, so they are on record even
    // when it fails. They are appended, which keeps inputs noted earlier.
    s.inputs.insert(s.inputs.end(), files.begin(), files.end());
    exchange::Imported r;
    // Only an ExchangeError becomes a message of this step; an exception of another type passes
    // through to the caller.
    try {
        r = exchange::importFiles(files, output, o);
    } catch (const exchange::ExchangeError& e) {
        return fail(s, options.name(), std::string(e.what()) + "\nnothing was written");
    }
    // Phenotypes have no landmarks or specimens to count, so they get a line of their own and the
    // runner returns before the summary, the missing landmarks and the warnings.
    if (r.phenotypes) {
        s.out << output << ": phenotypes, rewritten as open reads them\n";
        return kExitOk;
    }
    // The summary is built as one line across the branches below and closed by a single line end.
    // One population and two families read "in 1 population and 2 families".
    s.out << output << ": " << r.specimens << " specimens of " << r.landmarks
          << (r.dimension == 3 ? " 3-D landmarks in " : " landmarks in ") << r.populations
          << (r.populations == 1 ? " population" : " populations") << " and " << r.families
          << (r.families == 1 ? " family" : " families");
    // A count above 0 means that specimens are replicate measurements, so the groups table is also
    // announced as the place that tells which individual each one measures.
    if (r.individuals > 0)
        s.out << ", measuring " << r.individuals << (r.individuals == 1 ? " individual" : " individuals")
              << "; their keys and the individual each measures in " << exchange::groupsPath(output);
    else
        s.out << "; their keys in " << exchange::groupsPath(output);
    if (!r.curves.empty()) s.out << "; the curves table of their TPS curves in " << exchange::curvesPath(output);
    s.out << "\n";
    // The specimens left out are listed inside this branch, so they are reported only together
    // with a summary of the missing landmarks.
    if (!r.missingSummary.empty()) {
        s.out << output << ": " << missing::headerLine(r.missingSummary) << "; each in " << exchange::missingPath(output)
              << "\n";
        reportDropped(s, r.dropped);
    }
    // Warnings come after the result and on the error stream, so redirected output holds the
    // summary alone. They do not change the exit code.
    for (const std::string& note : r.notes) s.err << "kervano: import: warning: " << note << "\n";
    return kExitOk;
}

}  // namespace

// The limit of -1 leaves the number of files open, and checkImport asks for at least one. Three
// companion files are declared as derived from -o; a new one written by the import would need its
// path function added to that list.
StepDefinition importStep() {
    return {
        .name = "import",
        .synopsis = "import FILE... -o OUT.txt [OPTIONS]  convert TPS, NTS, Morphologika, CSV, FCSV and PTS files",
        .help = "Usage: kervano import FILE... -o OUT.txt [--format F] [--no-curves] [--apply-scale]\n"
                "                      [--missing VALUE] [--negative-missing] [--estimate tps|regression|drop]\n"
                "                      [--population R] [--family R] [--individual R] [--replicate R]\n"
                "Reads landmark data in TPS, NTS, Morphologika or CSV/TSV form, 3D Slicer markups (.fcsv) or\n"
                "landmark lists (.pts) (or a Kervano points or phenotypes file saved with LF line ends or a\n"
                "byte-order mark) and writes OUT.txt as open reads it, with the key of every specimen in\n"
                "OUT.groups.csv and, for TPS files with curves, the curves table in OUT.curves.csv (each\n"
                "CURVES= block an open curve after the fixed landmarks, its interior points sliding: what\n"
                "slide --curves takes). 3-D landmarks (TPS LM3=, NTS DIM=3, Morphologika [dimensions] 3, CSV\n"
                "z columns, .fcsv, .pts) make a 3-D points file. Nothing is written when a file is refused;\n"
                "the message names the file and the line. FILE - is standard input; each file is read once,\n"
                "so a pipe serves as well as a file.\n"
                "  --format F          tps, nts, morphologika, csv, kervano, fcsv or pts (default: told from\n"
                "                      the content)\n"
                "  --no-curves         leave out TPS curve points (default: landmarks after the fixed ones)\n"
                "  --apply-scale       multiply TPS coordinates by their SCALE=\n"
                "  --missing VALUE     a coordinate equal to VALUE marks a missing landmark (-999, 9999)\n"
                "  --negative-missing  a negative coordinate marks a missing landmark\n"
                "  --estimate M        what becomes of missing landmarks: tps (a thin-plate spline from the\n"
                "                      consensus of the complete specimens), regression (from the landmarks\n"
                "                      present, over the complete specimens) or drop (the specimen left out)\n"
                "  --population R      population of each specimen: the column, label or TPS tag named R, or\n"
                "  --family R          the group of the regular expression R in the specimen id; labels are\n"
                "  --individual R      numbered 1, 2, ... in order of first appearance (families within their\n"
                "                      population, individuals within their family)\n"
                "  --replicate R       the replicate measurement of each specimen, found as by the rules above:\n"
                "                      specimens of one individual (by --individual, or by ids that are its\n"
                "                      key P.F.I) with different labels are kept as specimens of their own,\n"
                "                      numbered in their family, and OUT.groups.csv gives the individual each\n"
                "                      measures (replicate_of), which procanova reads beside OUT.txt\n"
                "Without rules, ids that are all keys P.F.I give those numbers; otherwise a level without a\n"
                "rule is 1 and the individual is the specimen's running number within its family.\n"
                "A wide CSV has one row per specimen: the id, grouping columns, then x1 y1 x2 y2 ... (x1 y1\n"
                "z1 ... in 3-D); a long one has one row per landmark with columns specimen, landmark, x and y\n"
                "(and z). An .fcsv or .pts file holds one specimen, named by the file: name them P.F.I.fcsv\n"
                "to give their keys.\n"
                "A landmark is missing when a coordinate is NA, NaN or an empty CSV cell, the code an NTS\n"
                "header declares, or marked by --missing or --negative-missing. Without --estimate such an\n"
                "import stops with a table of them; with it, OUT.missing.csv lists each one (key, landmark,\n"
                "method, x, y, and z in 3-D), and every report of OUT.txt says how many were estimated\n"
                "and how.\n",
        .valueOptions = {"-o", "--format", "--missing", "--estimate", "--population", "--family", "--individual",
                         "--replicate"},
        .switches = {"--no-curves", "--apply-scale", "--negative-missing"},
        .maxPositionals = -1,
        .checkArgs = checkImport,
        .run = runImport,
        .positionalsAreInputs = true,
        .besideOutputs = {{"-o", exchange::groupsPath}, {"-o", exchange::curvesPath}, {"-o", exchange::missingPath}},
    };
}

}  // namespace kervano::cli
