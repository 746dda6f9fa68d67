// Kervano's own points and phenotypes files as other programs save them (LF line ends, a
// byte-order mark, blank lines, any blanks around the numbers): an individual line "P.F.I", then
// its point lines "x y" (or "x,y") or its values, one a line.
#include <algorithm>

#include "imported_landmarks.h"

namespace kervano::exchange {
namespace {

// The lines after the marker line, which must be the first line that is not blank.
std::vector<Line> bodyOf(const Source& source, std::string_view marker) {
    for (std::size_t k = 0; k < source.lines.size(); ++k) {
        const std::string normal = markerOf(source.lines[k].text);
        if (normal.empty()) continue;
        if (normal != marker)
            refuse(source, source.lines[k].number, "the first line is not " + std::string(marker) +
                                                       "; check that this is a Kervano file of that kind");
        return {source.lines.begin() + static_cast<long>(k) + 1, source.lines.end()};
    }
    refuse(source, 0, "the file is empty");
}

// The key an individual line spells (no blanks or commas inside), or nothing.
std::optional<KeyNumbers> individualLine(std::string_view text) {
    if (text.find_first_of(" \t,") != std::string_view::npos) return std::nullopt;
    return keyOfId(text);
}

// An individual line of more than three parts ("1.1.1.2", a sire.dam.offspring design): its
// specimens get their keys from the rules.
bool longIndividualLine(std::string_view text) {
    return text.find_first_of(" \t,") == std::string_view::npos && keyParts(text) > 3;
}

}  // namespace

void readKervanoPoints(const Source& source, const ImportOptions& options, std::vector<Specimen>& out) {
    Specimen* current = nullptr;
    // The marker says the dimension: the first line that is not blank is one or the other.
    const bool space = std::any_of(source.lines.begin(), source.lines.end(), [](const Line& l) {
        return markerOf(l.text) == "[KERVANO-POINTS-3D]";
    });
    const int dimension = space ? 3 : 2;
    for (const Line& line : bodyOf(source, space ? "[KERVANO-POINTS-3D]" : "[KERVANO-POINTS]")) {
        const std::string_view text = trim(line.text);
        if (text.empty()) continue;
        if (individualLine(text) || longIndividualLine(text)) {
            current = &startSpecimen(out, source, line.number);
            current->id = std::string(text);
            continue;
        }
        std::vector<std::string_view> parts;
        if (text.find(',') != std::string_view::npos) {
            std::size_t start = 0;
            for (std::size_t comma; (comma = text.find(',', start)) != std::string_view::npos; start = comma + 1)
                parts.push_back(text.substr(start, comma - start));
            parts.push_back(text.substr(start));
        } else {
            parts = words(text);
        }
        requireCoordinates(source, line.number, parts, text, dimension,
                           std::string("the marker ") + (space ? "[KERVANO-POINTS-3D]" : "[KERVANO-POINTS]") + " makes",
                           space ? "an individual line P.F.I or a point line 'x y z'; correct it"
                                 : "an individual line P.F.I or a point line 'x y'; correct it");
        if (!current)
            refuse(source, line.number, "a point line before the first individual line P.F.I; add the individual line");
        current->dimension = dimension;
        addLandmark(*current, source, line.number, parts, options);
    }
}

std::vector<PhenotypeRecord> readKervanoPhenotypes(const Source& source) {
    std::vector<PhenotypeRecord> records;
    for (const Line& line : bodyOf(source, "[KERVANO-PHENOTYPES]")) {
        const std::string_view text = trim(line.text);
        if (text.empty()) continue;
        if (longIndividualLine(text))
            refuse(source, line.number, longKeyProblem(text) + ": number every individual with three parts");
        if (const auto key = individualLine(text)) {
            if (records.size() >= static_cast<std::size_t>(kMaxCount))
                refuse(source, line.number, "more than 32 767 individuals; Kervano holds at most 32 767 in a dataset: "
                                            "split the data");
            records.push_back({*key, std::string(text), line.number, {}});
            continue;
        }
        if (records.empty())
            refuse(source, line.number, "a value before the first individual line P.F.I; add the individual line");
        const Number n = parseNumber(text);
        if (n.status == Number::TooLarge)
            refuse(source, line.number, inQuotes(text) + " is beyond the range of a double; correct the value");
        if (n.status != Number::Ok)
            refuse(source, line.number, inQuotes(text) + " is neither an individual line P.F.I nor a value; correct it");
        if (records.back().values.size() >= static_cast<std::size_t>(kMaxCount))
            refuse(source, line.number, "individual " + escapedText(records.back().id) + " has more than 32 767 values, more than "
                                        "Kervano holds; check the file");
        records.back().values.push_back(n.value);
    }
    return records;
}

}  // namespace kervano::exchange
