// The import: each input read by the importer of its format, the checks every dataset must pass,
// the grouping into keys and the files written.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "grouping.h"
#include "missing_landmarks.h"
#include "imported_landmarks.h"
#include "morphometry/semilandmarks/semilandmarks.h"
#include "output_files.h"

namespace kervano::exchange {
namespace {

// The line must start with the word "1" and two counts, each with an optional L: "1 25L 20 0"
// passes, "1 0.5 2" does not. Words after the third are not looked at.
bool isNtsHeader(std::string_view text) {
    const auto parts = words(text);
    if (parts.size() < 3 || parts[0] != "1") return false;
    for (std::size_t k = 1; k < 3; ++k) {
        std::string_view w = parts[k];
        if (!w.empty() && (w.back() == 'L' || w.back() == 'l')) w.remove_suffix(1);
        const Count c = parseCount(w);
        if (!c.ok || c.value < 0) return false;
    }
    return true;
}

// A landmark list's first line: its header, or "name x y z" with blanks only between the words.
bool isPtsStart(std::string_view text, const std::string& marker) {
    if (marker.rfind("VERSION", 0) == 0 || marker.rfind("NPOINTS", 0) == 0) return true;
    // A separator points to a table, which detect() tests for later.
    if (text.find_first_of(",;\t") != std::string_view::npos) return false;
    const auto parts = words(text);
    // The name must not read as a number, or an NTS header of four words such as "1 25 20 0" would
    // be taken for a landmark.
    if (parts.size() != 4 || parseNumber(parts[0]).status != Number::NotANumber) return false;
    return std::all_of(parts.begin() + 1, parts.end(), [](std::string_view p) { return parseNumber(p).status == Number::Ok; });
}

// What the first line that is not blank says the input is.
Format detect(const std::vector<Line>& lines) {
    // The first test that holds decides, so their order matters. "[KERVANO-" has to come before
    // the bare '[' that stands for Morphologika, and the separators come last because lines
    // claimed by earlier tests can hold them too. Format::Detect as a result means that nothing
    // matched.
    for (const Line& line : lines) {
        const std::string_view text = trim(line.text);
        if (text.empty()) continue;
        const std::string marker = markerOf(text);
        if (marker.rfind("#MARKUPSFIDUCIALFILEVERSION", 0) == 0) return Format::Fcsv;
        if (isPtsStart(text, marker)) return Format::Pts;
        if (marker.rfind("[KERVANO-", 0) == 0) return Format::Kervano;
        if (text.front() == '[' || text.front() == '\'') return Format::Morphologika;
        if (text.front() == '"' || isNtsHeader(text)) return Format::Nts;
        if (marker.rfind("LM=", 0) == 0 || marker.rfind("LM3=", 0) == 0) return Format::Tps;
        if (text.find_first_of(",;\t") != std::string_view::npos) return Format::Table;
        return Format::Detect;
    }
    return Format::Detect;
}

// The formats of one specimen a file are also told by their extension: a list of bare "x y z"
// lines has nothing else that tells it.
Format detectFormat(const Source& source) {
    // The extension wins over the content, in any letter case. The name must be longer than the
    // extension, so a file called just ".pts" is judged by its content.
    const std::string name = lowerAscii(source.name);
    const auto endsWith = [&](std::string_view end) {
        return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith(".pts")) return Format::Pts;
    if (endsWith(".fcsv")) return Format::Fcsv;
    return detect(source.lines);
}

// Gives the first marker that is not empty, or "" when no line has one; callers compare the whole
// marker, where detect() looks only at its start.
std::string kervanoMarker(const std::vector<Line>& lines) {
    for (const Line& line : lines)
        if (std::string marker = markerOf(line.text); !marker.empty()) return marker;
    return {};
}

// Every specimen must have the landmarks of the others: the ones that differ from the most
// common count, in one table.
void requireEqualCounts(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs) {
    std::map<std::size_t, std::size_t> counts;
    for (const Specimen& s : specimens) ++counts[s.landmarks()];
    if (counts.size() <= 1) return;
    // On a tie the smaller count wins, since the map is ordered by count and max_element keeps the
    // first maximum: two specimens with 10 landmarks and two with 12 make 10 the common count and
    // list the other two.
    const auto common = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first;

    std::vector<std::vector<std::string>> rows{{"specimen", "line", "landmarks"}};
    std::size_t differing = 0;
    constexpr std::size_t kShown = 20;
    for (const Specimen& s : specimens) {
        if (s.landmarks() == common) continue;
        // Counting goes on past the rows shown, so that 25 differing specimens give 20 rows and
        // "... and 5 more".
        if (++differing <= kShown)
            rows.push_back({specimenName(s), inputs[s.input].name + ":" + std::to_string(s.line),
                            std::to_string(s.landmarks())});
    }
    // The search always finds one, because more than one distinct count was seen above. Its input
    // names the message.
    const Specimen& first = *std::find_if(specimens.begin(), specimens.end(),
                                          [&](const Specimen& s) { return s.landmarks() != common; });
    std::string text = at(inputs[first.input].name, 0) + "specimens differ in their number of landmarks; most have " +
                       std::to_string(common) + ", these do not:\n";
    text += alignedRows(rows);
    if (differing > kShown) text += "  ... and " + std::to_string(differing - kShown) + " more\n";
    text += "give every specimen the same landmarks in the same order, or leave these out";
    throw ExchangeError(text);
}

// The curves table of the TPS curves, one for every specimen: "" when none has curves; refused when
// specimens differ in their curves or the points of one.
std::string curvesText(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs) {
    // The first specimen with curves is the yardstick for all, also for those before it: a
    // specimen without curves ahead of it is refused as well.
    const Specimen* first = nullptr;
    for (const Specimen& s : specimens)
        if (!s.curves.empty()) {
            first = &s;
            break;
        }
    if (!first) return "";
    // "2 curves of 15 and 12 points", "no curves".
    const auto curves = [](const Specimen& s) {
        if (s.curves.empty()) return std::string("no curves");
        std::string text = std::to_string(s.curves.size()) + (s.curves.size() == 1 ? " curve of " : " curves of ");
        // Commas go between the counts and "and" before the last, as in "3 curves of 5, 6 and 7
        // points".
        for (std::size_t c = 0; c < s.curves.size(); ++c)
            text += (c == 0 ? "" : c + 1 == s.curves.size() ? " and " : ", ") + std::to_string(s.curves[c].points);
        return text + " points";
    };
    for (const Specimen& s : specimens) {
        // Stops at the first curve that differs or at the end of the shorter list; the specimen
        // agrees only if c reaches both ends. With 15 and 10 points against 15 and 12, c stops at
        // 1 and the message points to the second curve's line. A specimen that merely has too few
        // curves has no such line, so its own is used.
        std::size_t c = 0;
        while (c < s.curves.size() && c < first->curves.size() && s.curves[c].points == first->curves[c].points) ++c;
        if (c == s.curves.size() && c == first->curves.size()) continue;
        const long line = c < s.curves.size() ? s.curves[c].line : s.line;
        throw ExchangeError(at(inputs[s.input].name, line) + "specimen " + specimenName(s) + " has " + curves(s) +
                            " where specimen " + specimenName(*first) + " (" + escapedText(inputs[first->input].name) +
                            ":" + std::to_string(first->line) + ") has " + curves(*first) +
                            "; one curves table serves every specimen: give each the same curves with the same "
                            "numbers of points, or import with --no-curves");
    }
    std::vector<int> points;
    std::size_t onCurves = 0;
    for (const Specimen::Curve& c : first->curves) {
        points.push_back(static_cast<int>(c.points));
        onCurves += c.points;
    }
    // The curve points are part of the landmark count, so the difference is the landmarks off the
    // curves: 40 landmarks with curves of 15 and 12 leave 13. A count without them would make the
    // unsigned subtraction wrap.
    return semilandmarks::curvesTableText(
        semilandmarks::tableOfOpenCurves(static_cast<int>(first->landmarks() - onCurves), points, ""));
}

// Writes the specimens in the order of the grouping, each as its key and one line per landmark. xy
// is a flat run of coordinates, d to a landmark, so six values in 3D make two lines; its size must
// be a multiple of d, or the inner loop reads past the end. Lines end in CR LF because open does
// not read bare LF, as openHint tells the user.
std::string pointsText(const std::vector<Specimen>& specimens, const std::vector<Grouped>& order, int dimension) {
    std::string text = dimension == 3 ? "[KERVANO-POINTS-3D]\r\n" : "[KERVANO-POINTS]\r\n";
    const std::size_t d = static_cast<std::size_t>(dimension);
    for (const Grouped& g : order) {
        text += keyText(g.key) + "\r\n";
        const Specimen& s = specimens[g.specimen];
        for (std::size_t k = 0; k < s.xy.size(); k += d) {
            for (std::size_t c = 0; c < d; ++c) {
                if (c > 0) text += ' ';
                appendShortest(text, s.xy[k + c]);
            }
            text += "\r\n";
        }
    }
    return text;
}

// Every specimen has the dimension of the first.
void requireOneDimension(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs) {
    // Needs at least one specimen; importInputs refuses an empty set before it calls this.
    const Specimen& first = specimens.front();
    for (const Specimen& s : specimens)
        if (s.dimension != first.dimension)
            throw ExchangeError(at(inputs[s.input].name, s.line) + "specimen " + specimenName(s) + " has " +
                                dimensionName(s.dimension) + " landmarks where specimen " + specimenName(first) + " (" +
                                escapedText(inputs[first.input].name) + ":" + std::to_string(first.line) + ") has " +
                                dimensionName(first.dimension) +
                                " ones; one dataset holds landmarks of one dimension: import them separately");
}

// The keys come from the records themselves and no grouping rule is applied. Naming inputs[0] in
// the message is right only because importInputs accepts a phenotypes file solely as the single
// input.
std::string phenotypesText(const std::vector<Input>& inputs, const Source& source) {
    std::vector<PhenotypeRecord> records = readKervanoPhenotypes(source);
    std::vector<KeyNumbers> keys;
    for (const PhenotypeRecord& r : records) keys.push_back(r.key);
    std::string text = "[KERVANO-PHENOTYPES]\r\n";
    // All records go through treeOrder, also those without values that are skipped below, so an
    // individual repeated on an empty line is still refused.
    for (const std::size_t k : treeOrder(keys, [&](std::size_t a, std::size_t b) {
             return at(inputs[0].name, records[b].line) + "individual " + escapedText(records[b].id) +
                    " again (first on line " + std::to_string(records[a].line) +
                    "); give each individual one line and its values after it";
         })) {
        // An individual line without values files nothing in the data library.
        if (records[k].values.empty()) continue;
        text += keyText(records[k].key) + "\r\n";
        for (const double v : records[k].values) text += shortestText(v) + "\r\n";
    }
    return text;
}

// What an import reads of one input: more than the largest dataset Kervano holds, in the most
// generous format, yet a bound.
constexpr InputBounds kImportBounds{std::size_t{1} << 30, std::size_t{64} << 20};

}  // namespace

// Turns a refused read into an ExchangeError, so that callers meet the same exception type here as
// for faults in the content.
std::string readImportInput(const std::string& file) {
    try {
        return readBoundedInput(file, kImportBounds, "import");
    } catch (const InputRefused& e) {
        throw ExchangeError(e.what());
    }
}

// Letter case does not matter, and csv and tsv name the same reader. An unknown name gives nullopt
// and leaves the message to the caller.
std::optional<Format> parseFormat(std::string_view name) {
    const std::string n = lowerAscii(name);
    if (n == "tps") return Format::Tps;
    if (n == "nts") return Format::Nts;
    if (n == "morphologika") return Format::Morphologika;
    if (n == "csv" || n == "tsv") return Format::Table;
    if (n == "kervano") return Format::Kervano;
    if (n == "fcsv") return Format::Fcsv;
    if (n == "pts") return Format::Pts;
    return std::nullopt;
}

// Collects the specimens of all inputs in one vector, checks them as one dataset, groups them, and
// only then builds the texts. Nothing is written to disk here; any fault leaves by exception.
Imported importInputs(const std::vector<Input>& inputs, const ImportOptions& options) {
    Imported result;
    std::vector<Specimen> specimens;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        // The index k travels with the source because specimens refer to their input by its
        // position in inputs.
        const Source source{inputs[k].name, k, splitLines(inputs[k].bytes)};
        // A format named in the options holds for every input; otherwise each input is told on its
        // own, so one import may mix formats.
        const Format format = options.format != Format::Detect ? options.format : detectFormat(source);
        switch (format) {
            case Format::Tps: readTps(source, options, specimens); break;
            case Format::Nts: readNts(source, options, specimens); break;
            case Format::Morphologika: readMorphologika(source, options, specimens); break;
            case Format::Table: readTable(source, options, specimens); break;
            case Format::Fcsv: readFcsv(source, options, specimens); break;
            case Format::Pts: readPts(source, options, specimens); break;
            case Format::Kervano: {
                const std::string marker = kervanoMarker(source.lines);
                if (marker == "[KERVANO-PHENOTYPES]") {
                    // Phenotypes are no specimens: the result holds just their text, and the early
                    // return skips the checks and the grouping. That is why no other input may
                    // stand beside them.
                    if (inputs.size() > 1)
                        refuse(source, 0, "a phenotypes file is imported on its own; import it by itself");
                    result.phenotypes = true;
                    result.data = phenotypesText(inputs, source);
                    return result;
                }
                // Other Kervano files are refused by name. A first marker without the "[KERVANO-"
                // start can get here when the format was named in the options, and goes on to the
                // points reader.
                if (marker != "[KERVANO-POINTS]" && marker != "[KERVANO-POINTS-3D]" && marker.rfind("[KERVANO-", 0) == 0)
                    refuse(source, 0, "a " + inQuotes(marker) + " file holds no landmarks or phenotypes to import");
                readKervanoPoints(source, options, specimens);
                break;
            }
            // Reached only when no format was named and neither extension nor content told one.
            case Format::Detect:
                refuse(source, 0, "the format cannot be told from the content; name it with --format tps, nts, "
                                  "morphologika, csv, kervano, fcsv or pts");
        }
    }
    // The checks below take specimens.front(), so the empty case has to end here. It also covers
    // an empty list of inputs, where the message has no file to name.
    if (specimens.empty()) {
        const std::string name = inputs.empty() ? std::string("import") : inputs.back().name;
        throw ExchangeError(at(name, 0) + "no specimens; check that the file holds landmark data");
    }
    // Order matters: curvesText takes the number of landmarks off the curves from one specimen for
    // all, which holds only once the counts are known to be equal.
    requireOneDimension(specimens, inputs);
    requireEqualCounts(specimens, inputs);
    result.curves = curvesText(specimens, inputs);

    std::vector<Grouped> order = groupSpecimens(specimens, inputs, options);
    // The data, the groups table and the counts below are taken after this call, so they show the
    // specimens and the order as it leaves them. Reading any of them earlier could make the
    // outputs disagree.
    MissingOutcome missing = resolveMissing(specimens, order, inputs, options);
    result.missing = std::move(missing.table);
    result.missingSummary = std::move(missing.summary);
    result.dropped = std::move(missing.dropped);
    result.dimension = specimens.front().dimension;
    result.data = pointsText(specimens, order, result.dimension);
    result.groups = groupsTable(specimens, inputs, order);
    result.specimens = order.size();
    result.landmarks = specimens.front().landmarks();
    // Family numbers start again in each population, so the sets hold the parents too: 1.1 and 2.1
    // are two families.
    std::set<long> populations;
    std::set<std::pair<long, long>> families;
    std::set<std::tuple<long, long, long>> measured;
    for (const Grouped& g : order) {
        populations.insert(g.key.p);
        families.insert({g.key.p, g.key.f});
        // Filled only under a replicate rule, where key.i numbers measurements and not
        // individuals. Without one the set stays empty and result.individuals is 0.
        if (g.replicateOf > 0) measured.insert({g.key.p, g.key.f, g.replicateOf});
    }
    result.populations = populations.size();
    result.families = families.size();
    result.individuals = measured.size();
    return result;
}

std::string groupsPath(const std::string& output) { return besides(output, ".groups.csv"); }
std::string curvesPath(const std::string& output) { return besides(output, ".curves.csv"); }

// Every input is read and the whole import done in memory before the first write, so an input that
// is refused leaves no new output behind.
Imported importFiles(const std::vector<std::string>& files, const std::string& output, const ImportOptions& options) {
    std::vector<Input> inputs;
    requireNotAnInput(output, files);
    requireNotAnInput(groupsPath(output), files);
    requireNotAnInput(missingPath(output), files);
    for (const std::string& f : files) inputs.push_back({f, readImportInput(f)});
    Imported result = importInputs(inputs, options);
    if (result.phenotypes) {
        writeOutputs({{output, result.data}}, files);
    } else {
        std::vector<std::pair<std::string, std::string>> outputs{{output, result.data}, {groupsPath(output), result.groups}};
        // The curves and missing tables are written only when they have content; the data and the
        // groups table always are.
        if (!result.curves.empty()) outputs.emplace_back(curvesPath(output), result.curves);
        if (!result.missing.empty()) outputs.emplace_back(missingPath(output), result.missing);
        writeOutputs(outputs, files);
        // Done after the outputs are written: a table left by an earlier import to the same output
        // would otherwise seem to belong to this data. The note, if there is one, is passed on to
        // the caller.
        if (result.missing.empty())
            if (auto note = removeEarlierMissingTable(output)) result.notes.push_back(std::move(*note));
    }
    return result;
}

// Explains why open cannot read a file and gives the command that converts it; nullopt means there
// is nothing to advise. Only the head of the file is seen, so a cause further down goes unnoticed.
std::optional<std::string> openHint(const std::string& file, std::string_view head) {
    const std::string path = escapedText(file);
    const std::string convert = "; convert it with 'kervano import " + path + " -o NEW.txt' and open NEW.txt";
    if (head.rfind("\xEF\xBB\xBF", 0) == 0) return path + " starts with a byte-order mark, which open does not read" + convert;
    const std::vector<Line> lines = splitLines(head);
    // Judged by content alone, without the extension that detectFormat uses: bare "1.5 2.5 3.5"
    // lines in a .pts file match no format and give no hint.
    const Format format = detect(lines);
    if (format == Format::Kervano) {
        // A single LF without a CR before it is enough, even when other lines end in CR LF.
        for (std::size_t k = 0; k < head.size(); ++k)
            if (head[k] == '\n' && (k == 0 || head[k - 1] != '\r'))
                return path + " has LF line ends, which open does not read (it reads CR LF)" + convert;
        // Such keys get their own advice, because a plain import would refuse them in
        // groupSpecimens; the suggested rules read the first two parts.
        if (kervanoMarker(lines) == "[KERVANO-POINTS]")
            for (const Line& line : lines)
                if (keyParts(trim(line.text)) > 3)
                    return path + " has keys of more than three parts (such as " + inQuotes(trim(line.text)) +
                           "), which open does not read; convert it with 'kervano import " + path +
                           " -o NEW.txt' and rules that read the parts, such as --population '^([0-9]+)\\.' "
                           "--family '^[0-9]+\\.([0-9]+)\\.', and open NEW.txt";
        return std::nullopt;
    }
    if (format == Format::Detect) return std::nullopt;
    // Kervano and Detect have returned above, so the last branch can only be a table.
    const char* kind = format == Format::Tps   ? "a TPS file"
                       : format == Format::Nts ? "an NTS file"
                       : format == Format::Morphologika ? "a Morphologika file"
                       : format == Format::Fcsv         ? "a markups fiducial file"
                       : format == Format::Pts          ? "a landmark list"
                                                        : "a CSV table";
    return path + " looks like " + kind + ", which open does not read" + convert;
}

// Reads a file, or standard input for "-". It stops once more than limit bytes are in, so a result
// longer than limit tells the caller that the input is too large; it may overshoot by up to one
// chunk of 65536 bytes.
std::string readFile(const std::string& file, std::size_t limit) {
    const std::string path = escapedText(file);  // as the messages name it
    std::error_code ec;
    // With the error code, a path that cannot be examined does not throw here but goes on to the
    // open below, which has the fitting message.
    if (file != "-" && std::filesystem::is_directory(file, ec))
        throw ExchangeError(path + ": is a folder; name a data file");
    // Optional, so that opening has its own try block and message while the source lives on for
    // the reading.
    std::optional<ByteSource> in;
    try {
        in.emplace(file == "-" ? ByteSource::standardInput() : ByteSource::open(file));
    } catch (const RuntimeError&) {
        throw ExchangeError(path + ": cannot be opened; check the name and that you may read it");
    }
    std::string bytes;
    try {
        constexpr std::size_t kChunk = 1 << 16;
        // A short read does not end the loop, only one of 0 bytes does. The buffer grows by a full
        // chunk and is cut back to what came, so no filler bytes remain.
        for (std::size_t got = kChunk; got > 0 && bytes.size() <= limit;) {
            const std::size_t had = bytes.size();
            bytes.resize(had + kChunk);
            got = in->read(bytes.data() + had, kChunk);
            bytes.resize(had + got);
        }
    } catch (const RuntimeError&) {
        throw ExchangeError(path + ": cannot be read; check the file");
    }
    return bytes;
}

}  // namespace kervano::exchange
