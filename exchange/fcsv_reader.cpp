// Markups fiducial files (.fcsv) as 3D Slicer saves them: one specimen a file, named by the file.
// Header lines start with "#": "# Markups fiducial file version = V" first, then
// "# CoordinateSystem = RAS|LPS|0|1" and "# columns = id,x,y,z,ow,ox,oy,oz,vis,sel,lock,label,
// desc,associatedNodeID"; every other line is one landmark, its fields separated by commas (a
// field in double quotes may hold a comma). x, y and z are the columns the columns line names
// so, or the second to fourth without one. The coordinate system is kept as a field of the
// specimen: the coordinates are taken as written.
#include <optional>

#include "imported_landmarks.h"
#include "table_fields.h"

namespace kervano::exchange {
namespace {

// "# Name = value": the name without blanks, upper-cased, and the value trimmed.
struct HeaderLine {
    std::string name;
    std::string_view value;
};

HeaderLine headerOf(std::string_view text) {
    text.remove_prefix(1);  // the "#"
    const std::size_t eq = text.find('=');
    HeaderLine h;
    h.name = markerOf(text.substr(0, eq == std::string_view::npos ? text.size() : eq));
    if (eq != std::string_view::npos) h.value = trim(text.substr(eq + 1));
    return h;
}

}  // namespace

void readFcsv(const Source& source, const ImportOptions& options, std::vector<Specimen>& out) {
    bool versioned = false;
    std::optional<std::string> system;
    std::size_t columns[3] = {1, 2, 3};
    std::size_t fieldsNeeded = 4;
    long columnsLine = 0;
    Specimen* s = nullptr;
    for (const Line& line : source.lines) {
        const std::string_view text = trim(line.text);
        if (text.empty()) continue;
        if (text.front() == '#') {
            const HeaderLine h = headerOf(text);
            if (h.name.rfind("MARKUPSFIDUCIALFILEVERSION", 0) == 0) {
                versioned = true;
            } else if (h.name == "COORDINATESYSTEM") {
                system = std::string(h.value);
            } else if (h.name == "COLUMNS") {
                if (s) refuse(source, line.number, "the columns line comes after the first landmark; put it before them");
                const std::vector<std::string> names = fieldsOf(source, {h.value, line.number}, ',');
                std::optional<std::size_t> found[3];
                for (std::size_t c = 0; c < names.size(); ++c)
                    for (std::size_t a = 0; a < 3; ++a)
                        if (equalsIgnoringCase(names[c], std::string(1, static_cast<char>('x' + a))) && !found[a])
                            found[a] = c;
                for (std::size_t a = 0; a < 3; ++a) {
                    if (!found[a])
                        refuse(source, line.number, "the columns line names no column " +
                                                        std::string(1, static_cast<char>('x' + a)) +
                                                        "; a markups file gives each landmark x, y and z");
                    columns[a] = *found[a];
                    fieldsNeeded = std::max(fieldsNeeded, *found[a] + 1);
                }
                columnsLine = line.number;
            }
            continue;  // other comments are read past
        }
        if (!versioned)
            refuse(source, line.number, "a landmark before the line '# Markups fiducial file version = ...'; check that "
                                        "this is a markups fiducial (.fcsv) file");
        const std::vector<std::string> fields = fieldsOf(source, line, ',');
        if (fields.size() < fieldsNeeded)
            refuse(source, line.number, std::to_string(fields.size()) + " fields where x, y and z need " +
                                            std::to_string(fieldsNeeded) +
                                            (columnsLine ? " (the columns line " + std::to_string(columnsLine) + ")" : "") +
                                            "; check for a missing separator");
        if (!s) {
            s = &startSpecimen(out, source, line.number);
            s->dimension = 3;
            s->id = specimenOfFile(source.name);
            if (system) s->fields.push_back({"CoordinateSystem", *system});
        }
        addLandmark(*s, source, line.number, {fields[columns[0]], fields[columns[1]], fields[columns[2]]}, options);
    }
    if (!versioned)
        refuse(source, 0, "no line '# Markups fiducial file version = ...'; check that this is a markups fiducial (.fcsv) file");
    if (!s) refuse(source, 0, "no landmarks; a markups file has one line per landmark after its header");
}

}  // namespace kervano::exchange
