// Landmark lists (.pts) as digitisers write them: one specimen a file, named by the file.
// Optional header lines "Version V" and "nPoints N" (any case; N, when given, is the number of
// landmarks that follow); then one landmark a line, "name x y z" (the name one word) or "x y z",
// the words separated by blanks. Lines starting with "#" and blank lines are read past.
#include <optional>

#include "imported_landmarks.h"

namespace kervano::exchange {

void readPts(const Source& source, const ImportOptions& options, std::vector<Specimen>& out) {
    std::optional<long> declared;
    long declaredOn = 0;
    Specimen* s = nullptr;
    for (const Line& line : source.lines) {
        const std::string_view text = trim(line.text);
        if (text.empty() || text.front() == '#') continue;
        std::vector<std::string_view> parts = words(text);
        const std::string first = lowerAscii(parts.front());
        if (!s && (first == "version" || first == "npoints")) {
            if (parts.size() != 2)
                refuse(source, line.number, inQuotes(text) + " is not '" + std::string(parts.front()) +
                                                " VALUE'; correct the header line");
            if (first == "npoints") {
                declared = declaredCount(source, line.number, parts[1], "nPoints");
                declaredOn = line.number;
            }
            continue;
        }
        if (parts.size() == 4) parts.erase(parts.begin());  // the landmark's name
        if (parts.size() != 3)
            refuse(source, line.number, inQuotes(text) + " is not a landmark line 'name x y z' or 'x y z'; correct it");
        if (!s) {
            s = &startSpecimen(out, source, line.number);
            s->dimension = 3;
            s->id = specimenOfFile(source.name);
        }
        addLandmark(*s, source, line.number, parts, options);
    }
    if (!s) refuse(source, 0, "no landmarks; a landmark list has one line 'name x y z' per landmark");
    if (declared && static_cast<std::size_t>(*declared) != s->landmarks())
        refuse(source, declaredOn, "nPoints " + std::to_string(*declared) + " announces " + std::to_string(*declared) +
                                       " landmarks, but the file holds " + std::to_string(s->landmarks()) +
                                       "; correct the count or complete the file");
}

}  // namespace kervano::exchange
