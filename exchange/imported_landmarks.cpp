/*
 * Turns the raw texts of the importers into checked specimens and words the refusals they share.
 * An importer calls startSpecimen, sets the dimension, then passes each coordinate line to
 * addLandmark, which grows xy and, for a missing landmark, the missing list beside it. Bad input
 * is not reported by a return value: it goes through refuse, which throws ExchangeError with file
 * and line, so the specimens read so far stay in the caller's vector. The key helpers at the end
 * tell ids of exactly three numbers from longer ones.
 */
#include "imported_landmarks.h"

#include <algorithm>
#include <span>

namespace kervano::exchange {
namespace {

// "landmark N of specimen S", for the refusals.
std::string landmarkName(const Specimen& s, std::size_t number) {
    // number counts from 1 here, while MissingLandmark::landmark counts from 0.
    return "landmark " + std::to_string(number) + " of specimen " + specimenName(s);
}

// Returns a value only for a text that parses as a number. Missing markers must be sorted out
// first, as addLandmark does, or an empty text would be refused here.
double coordinate(const Specimen& s, const Source& source, long line, std::string_view raw, std::size_t number) {
    const std::string_view text = trim(raw);
    const Number n = parseNumber(text);
    if (n.status == Number::TooLarge)
        refuse(source, line, landmarkName(s, number) + ": " + inQuotes(text) +
                                 " is beyond the range of a double; correct the coordinate");
    if (n.status != Number::Ok) {
        // Replaces the first comma by a point and parses again: "1,5" becomes "1.5", so the
        // message advises on the decimal point. "1,2,3" becomes "1.2,3", still no number, and gets
        // the general advice.
        const bool comma = text.find(',') != std::string_view::npos &&
                           parseNumber(std::string(text).replace(text.find(','), 1, ".")).status == Number::Ok;
        refuse(source, line, landmarkName(s, number) + ": " + inQuotes(text) + " is not a number" +
                                 (comma ? "; write the decimal point as '.'" : "; correct the coordinate"));
    }
    return n.value;
}

}  // namespace

// Expects trimmed text: a field of blanks counts as empty only after trim.
bool isMissingText(std::string_view text) {
    return text.empty() || equalsIgnoringCase(text, "NA") || equalsIgnoringCase(text, "NaN");
}

// The first match wins when a name occurs twice. The pointer leads into fields and is good only
// until that vector changes.
const Field* Specimen::field(std::string_view name) const {
    for (const Field& f : fields)
        if (equalsIgnoringCase(f.name, name)) return &f;
    return nullptr;
}

std::string at(const std::string& file, long line) {
    const std::string name = escapedText(file);
    return line > 0 ? name + ":" + std::to_string(line) + ": " : name + ": ";
}

void refuse(const Source& source, long line, const std::string& what) { throw ExchangeError(at(source.name, line) + what); }

std::string specimenName(const Specimen& s) {
    return s.id.empty() ? "number " + std::to_string(s.ordinal) : inQuotes(s.id);
}

// The limit is on out as a whole, over all inputs. The returned reference, and any earlier one,
// may dangle after the next call, because emplace_back can move the vector.
Specimen& startSpecimen(std::vector<Specimen>& out, const Source& source, long line) {
    if (out.size() >= static_cast<std::size_t>(kMaxCount))
        refuse(source, line, "more than 32 767 specimens; Kervano holds at most 32 767 in a dataset: split the data");
    std::size_t ordinal = 1;
    // Only the last specimen is looked at, so the specimens of one input must be appended
    // together: a change of input restarts the numbering at 1.
    if (!out.empty() && out.back().input == source.index) ordinal = out.back().ordinal + 1;
    Specimen& s = out.emplace_back();
    s.input = source.index;
    s.line = line;
    s.ordinal = ordinal;
    return s;
}

// s.dimension must be set before the first landmark, because landmarks() divides by it, and
// coordinates must hold that many texts, at most the three that values has room for.
void addLandmark(Specimen& s, const Source& source, long line, const std::vector<std::string_view>& coordinates,
                 const ImportOptions& options, std::optional<double> missingCode) {
    const std::size_t number = s.landmarks() + 1;
    if (number > static_cast<std::size_t>(kMaxCount))
        refuse(source, line, "specimen " + specimenName(s) +
                                 " has more than 32 767 landmarks, more than Kervano holds; check the file");
    const auto missing = [&](std::string markedBy) {
        // The zeros keep later landmarks at their places in xy: a missing landmark still takes up
        // its full number of coordinates, and so still counts in landmarks().
        s.missing.push_back({number - 1, line, std::move(markedBy)});
        s.xy.insert(s.xy.end(), coordinates.size(), 0.0);
    };
    // A coordinate that is neither missing nor a number is refused even beside a missing one.
    double values[3] = {0.0, 0.0, 0.0};
    for (std::size_t c = 0; c < coordinates.size(); ++c) {
        const std::string_view text = trim(coordinates[c]);
        values[c] = isMissingText(text) ? 0.0 : coordinate(s, source, line, coordinates[c], number);
    }
    for (const std::string_view raw : coordinates)
        if (const std::string_view text = trim(raw); isMissingText(text))
            return missing(text.empty() ? std::string("an empty field") : inQuotes(text));
    // Covers only the coordinates given. With the whole array, the unused third 0 of a 2-D
    // landmark (5, 7) would match a missing code of 0.
    const std::span<const double> v(values, coordinates.size());
    const auto anyEqual = [&](double code) { return std::find(v.begin(), v.end(), code) != v.end(); };
    // The codes are compared exactly, as numbers, and one matching coordinate makes the whole
    // landmark missing. The header's code comes first, so it is the one reported when several
    // rules apply.
    if (missingCode && anyEqual(*missingCode)) return missing("the header's code " + shortestText(*missingCode));
    if (options.missingValue && anyEqual(*options.missingValue))
        return missing("--missing " + shortestText(*options.missingValue));
    if (options.negativeMissing && std::any_of(v.begin(), v.end(), [](double c) { return c < 0; }))
        return missing("--negative-missing");
    s.xy.insert(s.xy.end(), v.begin(), v.end());
}

// Both kinds of slash end the folder part, and only the last extension goes: "data/a.b.txt" gives
// "a.b". A leading dot is no extension, so ".points" stays whole.
std::string specimenOfFile(const std::string& name) {
    std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base == "-" ? std::string() : base;
}

std::string dimensionName(int dimension) { return dimension == 3 ? "3-D" : "2-D"; }

void requireCoordinates(const Source& source, long line, const std::vector<std::string_view>& parts,
                        std::string_view text, int dimension, const std::string& how, const std::string& expected) {
    if (parts.size() == static_cast<std::size_t>(dimension)) return;
    // The count is already known to be wrong here. Declaring the other dimension is suggested only
    // when every part is a number; otherwise the line is probably something else, and the caller's
    // expected text says what belongs there.
    if ((parts.size() == 2 || parts.size() == 3) && std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
            return parseNumber(trim(p)).status == Number::Ok;
        }))
        refuse(source, line, inQuotes(text) + " holds " + std::to_string(parts.size()) + " coordinates, but " + how +
                                 " the landmarks " + dimensionName(dimension) + " (" + std::to_string(dimension) +
                                 " coordinates a line); give every line " + std::to_string(dimension) +
                                 " numbers, or declare the file " + dimensionName(static_cast<int>(parts.size())));
    refuse(source, line, inQuotes(text) + " is not " + expected);
}

// Takes the count as a long and narrows it only after the check, so a huge value cannot wrap round
// to 2 or 3.
int landmarkDimension(const Source& source, long line, long count, const std::string& what) {
    if (count != 2 && count != 3)
        refuse(source, line, what + " " + std::to_string(count) + " is no landmark dimension; Kervano reads 2 or 3");
    return static_cast<int>(count);
}

long declaredCount(const Source& source, long line, std::string_view text, const std::string& what) {
    const Count c = parseCount(trim(text));
    if (!c.ok || c.value < 0)
        refuse(source, line, what + " " + inQuotes(trim(text)) + " is not a count (a whole number from 0); correct it");
    if (c.tooLarge)
        refuse(source, line, what + " " + inQuotes(trim(text)) + " is more than 32 767, the most Kervano holds; check it");
    return c.value;
}

// Only spaces and tabs are dropped, wherever they stand, and only a to z are raised, whatever the
// locale. A line of blanks gives an empty marker, which bodyOf uses to skip it.
std::string markerOf(std::string_view line) {
    std::string marker;
    for (const char c : line)
        if (c != ' ' && c != '\t') marker += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return marker;
}

std::optional<KeyNumbers> keyOfId(std::string_view id) {
    const std::size_t a = id.find('.');
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t b = id.find('.', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    const Count p = parseCount(id.substr(0, a));
    const Count f = parseCount(id.substr(a + 1, b - a - 1));
    const Count i = parseCount(id.substr(b + 1));
    if (!p.ok || !f.ok || !i.ok || p.tooLarge || f.tooLarge || i.tooLarge) return std::nullopt;
    return KeyNumbers{p.value, f.value, i.value};
}

std::size_t keyParts(std::string_view id) {
    std::size_t parts = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = id.find('.', start);
        // One piece that is not a whole number makes the result 0. After a trailing dot, start
        // equals id.size(), which substr still allows, and the last piece is empty. Unlike
        // keyOfId, this does not look at tooLarge.
        if (!parseCount(id.substr(start, dot == std::string_view::npos ? dot : dot - start)).ok) return 0;
        ++parts;
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Meant for a key for which keyParts gives more than 3; for other ids the text would speak of 0
// parts.
std::string longKeyProblem(std::string_view key) {
    return "the key " + inQuotes(key) + " has " + std::to_string(keyParts(key)) +
           " parts, and a key has three, population.family.individual (such as 1.2.3)";
}

}  // namespace kervano::exchange
