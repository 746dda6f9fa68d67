// Morphologika: sections "[name]" (any case), comment lines starting with "'". [individuals],
// [landmarks] and [dimensions] give the counts; [names] one name a line; [rawpoints] the
// coordinates, specimen after specimen, landmark after landmark; [labels] the names of the
// grouping labels and [labelvalues] one line of values per specimen. Other sections (wireframe,
// polygons, groups, ...) are read past.
#include <map>

#include "imported_landmarks.h"

namespace kervano::exchange {
namespace {

// A section as the file gives it. Its lines are trimmed, with blank and comment lines already
// dropped, and they are views of the source's text, which must outlive them.
struct Section {
    long line = 0;  // of its "[name]"
    std::vector<Line> lines;
};

using Sections = std::map<std::string, Section>;

// Reads the file once: a header opens a section and makes it current, and the lines after it go
// there until the next header. Sections the reader has no use for are stored as well and simply
// not looked up later. A header with nothing under it still leaves an entry with no lines, which
// the callers tell apart from a section that is absent. refuse does not return, so the code after
// each check can rely on it.
Sections sectionsOf(const Source& source) {
    Sections sections;
    Section* current = nullptr;
    for (const Line& line : source.lines) {
        const std::string_view text = trim(line.text);
        if (text.empty() || text.front() == '\'') continue;
        if (text.front() == '[' && text.back() == ']') {
            // "[ RawPoints ]" becomes "rawpoints"; the lookups below use lower-case names for that
            // reason.
            const std::string name = lowerAscii(trim(text.substr(1, text.size() - 2)));
            const auto [it, added] = sections.try_emplace(name);
            if (!added)
                refuse(source, line.number, "a second [" + escapedText(name) + "] section (the first is on line " +
                                                std::to_string(it->second.line) + "); keep one");
            it->second.line = line.number;
            // The pointer stays good while more sections are added, because a std::map does not
            // move its elements.
            current = &it->second;
        } else if (!current) {
            refuse(source, line.number, inQuotes(text) + " comes before the first [section]; check that this is a "
                                                       "Morphologika file");
        } else {
            current->lines.push_back({text, line.number});
        }
    }
    return sections;
}

const Section& required(const Source& source, const Sections& sections, const std::string& name) {
    const auto it = sections.find(name);
    if (it == sections.end()) refuse(source, 0, "no [" + name + "] section; add it");
    return it->second;
}

// The section must hold one line of one word: "12" is taken, "12 3" or a second line is refused.
long countIn(const Source& source, const Sections& sections, const std::string& name) {
    const Section& s = required(source, sections, name);
    if (s.lines.size() != 1 || words(s.lines[0].text).size() != 1)
        refuse(source, s.line, "[" + name + "] holds no single count; write the count on the line after it");
    return declaredCount(source, s.lines[0].number, s.lines[0].text, "[" + name + "]");
}

std::vector<std::pair<std::string_view, long>> wordsOf(const Section& s) {
    std::vector<std::pair<std::string_view, long>> out;
    for (const Line& line : s.lines)
        for (const std::string_view w : words(line.text)) out.emplace_back(w, line.number);
    return out;
}

}  // namespace

void readMorphologika(const Source& source, const ImportOptions& options, std::vector<Specimen>& out) {
    const Sections sections = sectionsOf(source);
    const long n = countIn(source, sections, "individuals");
    const long k = countIn(source, sections, "landmarks");
    const long d = countIn(source, sections, "dimensions");
    const std::size_t dim = static_cast<std::size_t>(
        landmarkDimension(source, required(source, sections, "dimensions").line, d, "[dimensions]"));
    if (n == 0 || k == 0) refuse(source, 0, "[individuals] or [landmarks] is 0; the file holds no landmarks");
    const std::size_t specimens = static_cast<std::size_t>(n), landmarks = static_cast<std::size_t>(k);

    // Null when the section is absent, else exactly one line per individual, so index i below
    // fits. As blank lines were dropped, an individual whose line is empty makes the count short
    // and the file is refused.
    const auto linesOf = [&](const char* name) -> const std::vector<Line>* {
        const auto it = sections.find(name);
        if (it == sections.end()) return nullptr;
        if (it->second.lines.size() != specimens)
            refuse(source, it->second.line, "[" + std::string(name) + "] holds " + std::to_string(it->second.lines.size()) +
                                                " lines for the " + std::to_string(n) +
                                                " individuals; give one line per individual");
        return &it->second.lines;
    };
    const std::vector<Line>* names = linesOf("names");
    const std::vector<Line>* values = linesOf("labelvalues");
    std::vector<std::pair<std::string_view, long>> labels;
    if (const auto it = sections.find("labels"); it != sections.end()) labels = wordsOf(it->second);
    // Both or neither. A [labels] section without words counts as missing here. From this point
    // on, non-null values mean that labels has a first element, which the message about label
    // values uses.
    if (labels.empty() != (values == nullptr))
        refuse(source, 0, "[labels] and [labelvalues] come together: the label names and one line of values per "
                          "individual; add the missing one");

    const Section& raw = required(source, sections, "rawpoints");
    const auto coordinates = wordsOf(raw);
    // The exact total keeps the indexing below inside coordinates: 2 individuals of 3 landmarks in
    // 2 dimensions need 12. Where the lines break does not matter.
    if (coordinates.size() != specimens * landmarks * dim)
        refuse(source, raw.line, "[rawpoints] holds " + std::to_string(coordinates.size()) + " coordinates; " +
                                     std::to_string(n) + " individuals of " + std::to_string(k) +
                                     " landmarks in " + std::to_string(dim) + " dimensions need " +
                                     std::to_string(specimens * landmarks * dim) +
                                     "; correct the counts or the points");

    for (std::size_t i = 0; i < specimens; ++i) {
        // The first coordinate of specimen i. With 3 landmarks in 2 dimensions, specimen 1 starts
        // at coordinate 6, and its landmark 2 takes coordinates 10 and 11.
        const auto* first = coordinates.data() + i * landmarks * dim;
        Specimen& s = startSpecimen(out, source, first->second);
        s.dimension = static_cast<int>(dim);
        if (names) s.id = std::string((*names)[i].text);
        if (values) {
            const Line& line = (*values)[i];
            const auto v = words(line.text);
            // Labels and values are paired by position, so their numbers must agree before
            // labels[l] is read.
            if (v.size() != labels.size())
                refuse(source, line.number, std::to_string(v.size()) + " label values for the " +
                                                std::to_string(labels.size()) + " labels of line " +
                                                std::to_string(labels.front().second) + "; give one value per label");
            for (std::size_t l = 0; l < v.size(); ++l) s.fields.push_back({std::string(labels[l].first), std::string(v[l])});
        }
        for (std::size_t m = 0; m < landmarks; ++m) {
            std::vector<std::string_view> point;
            for (std::size_t c = 0; c < dim; ++c) point.push_back(first[dim * m + c].first);
            // A landmark may run over several lines; it is reported on the line of its first
            // coordinate.
            addLandmark(s, source, first[dim * m].second, point, options);
        }
    }
}

}  // namespace kervano::exchange
