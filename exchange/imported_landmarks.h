#pragma once
// What every importer gives the import: specimens with their landmarks and where they stand in
// the input, and the refusals the importers share.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange.h"
#include "text.h"

namespace kervano::exchange {

// Named text beside the landmarks: a table column, a label, a TPS tag.
struct Field {
    std::string name;
    std::string value;
};

// A landmark read as missing: its number from 0, its line, and what marked it ("'NA'").
struct MissingLandmark {
    std::size_t landmark = 0;
    long line = 0;
    std::string markedBy;
};

struct Specimen {
    std::size_t input = 0;      // the input it comes from
    long line = 0;              // where it starts
    std::size_t ordinal = 0;    // its running number in that input, from 1
    std::string id;             // as written; may be empty
    std::vector<Field> fields;  // in the order of the input
    int dimension = 2;          // coordinates a landmark: 2, or 3 (x, y, z)
    std::vector<double> xy;     // x1, y1, (z1,) x2, y2, ...; 0 for each coordinate of a missing landmark
    std::vector<MissingLandmark> missing;  // in landmark order
    // TPS: the CURVES= blocks whose points follow the fixed landmarks, each where its POINTS=
    // stands and how many points it has.
    struct Curve {
        long line = 0;
        std::size_t points = 0;
    };
    std::vector<Curve> curves;

    std::size_t landmarks() const { return xy.size() / static_cast<std::size_t>(dimension); }
    // The field of that name, compared without regard to case; nothing when there is none.
    const Field* field(std::string_view name) const;
};

// One input being read: its name for messages, its place among the inputs, its lines.
struct Source {
    const std::string& name;
    std::size_t index;
    std::vector<Line> lines;
};

// "FILE:LINE: " or "FILE: " for line 0.
std::string at(const std::string& file, long line);
[[noreturn]] void refuse(const Source& source, long line, const std::string& what);

// A specimen as a message names it: its id quoted, or "number N" when it has none.
std::string specimenName(const Specimen& s);

// A new specimen of source at line, appended to out: refused beyond 32 767 specimens.
Specimen& startSpecimen(std::vector<Specimen>& out, const Source& source, long line);

// A coordinate that marks a missing landmark: NA, NaN (any case) or nothing.
bool isMissingText(std::string_view text);

// Appends the landmark read from its coordinates (s.dimension of them: x, y and in 3-D z) to s,
// or marks it missing when a coordinate is NA, NaN, an empty field, missingCode (of an NTS
// header), the --missing value, or negative with --negative-missing. Refused when a text is not
// a number or too large, and beyond 32 767 landmarks.
void addLandmark(Specimen& s, const Source& source, long line, const std::vector<std::string_view>& coordinates,
                 const ImportOptions& options, std::optional<double> missingCode = std::nullopt);
inline void addLandmark(Specimen& s, const Source& source, long line, std::string_view x, std::string_view y,
                        const ImportOptions& options, std::optional<double> missingCode = std::nullopt) {
    addLandmark(s, source, line, std::vector<std::string_view>{x, y}, options, missingCode);
}

// The id a file of one specimen gives it: its name without folder and extension ("" for "-").
std::string specimenOfFile(const std::string& name);

// "2-D" or "3-D".
std::string dimensionName(int dimension);

// A coordinate line of parts for landmarks of dimension coordinates: refused, unless it holds
// that many, as a line of the other dimension when it holds 2 or 3 numbers (how says how the
// file gave the dimension and what to write for the other one), and as what it is otherwise
// (expected says what belongs there).
void requireCoordinates(const Source& source, long line, const std::vector<std::string_view>& parts,
                        std::string_view text, int dimension, const std::string& how, const std::string& expected);

// A declared count (LM=, a header, a section): 0..32767, refused otherwise; what names it.
long declaredCount(const Source& source, long line, std::string_view text, const std::string& what);

// The importers, one file each: they append the specimens of source to out.
void readTps(const Source& source, const ImportOptions& options, std::vector<Specimen>& out);
void readNts(const Source& source, const ImportOptions& options, std::vector<Specimen>& out);
void readMorphologika(const Source& source, const ImportOptions& options, std::vector<Specimen>& out);
void readTable(const Source& source, const ImportOptions& options, std::vector<Specimen>& out);
void readKervanoPoints(const Source& source, const ImportOptions& options, std::vector<Specimen>& out);
void readFcsv(const Source& source, const ImportOptions& options, std::vector<Specimen>& out);
void readPts(const Source& source, const ImportOptions& options, std::vector<Specimen>& out);

// The dimensions a landmark dataset can have: 2 or 3; what names the count in a refusal.
int landmarkDimension(const Source& source, long line, long count, const std::string& what);

// A line as a section marker compares: without blanks, upper-cased ("[kervano-points ]" is
// "[KERVANO-POINTS]").
std::string markerOf(std::string_view line);

// The key "P.F.I" an id spells (three numbers of -32768..32767), or nothing.
struct KeyNumbers {
    long p = 0, f = 0, i = 0;
    bool operator==(const KeyNumbers&) const = default;
};
std::optional<KeyNumbers> keyOfId(std::string_view id);
// How many whole numbers an id made only of such numbers joined by "." holds ("1.2.3.4": 4), or
// 0 for any other id: a key of more than three parts names no specimen of its own.
std::size_t keyParts(std::string_view id);
// Why a key of more than three parts is refused, without the remedy.
std::string longKeyProblem(std::string_view key);

// One individual of a Kervano phenotypes file.
struct PhenotypeRecord {
    KeyNumbers key;
    std::string id;  // the individual line
    long line = 0;
    std::vector<double> values;
};
std::vector<PhenotypeRecord> readKervanoPhenotypes(const Source& source);

}  // namespace kervano::exchange
