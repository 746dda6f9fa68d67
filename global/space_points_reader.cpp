// The three-dimensional points file: the 2-D file's individual lines and checks, three numbers a
// point line.
#include <new>
#include <optional>

#include "kervano_data.h"
#include "points_reader.h"
#include "reader_common.h"
#include "tree_building.h"
#include "platform/platform.h"

namespace kervano {
namespace {

// Where the reading stands. It belongs to the caller of readSpacePoints, so it survives an
// exception thrown midway.
struct PointsReading {
    long long lineNumber = 0;
    std::string individualLine;
};

// Returns the error text, or nullopt when the whole file was read. Points are filed as their lines
// are read, so those of earlier lines are already in dataset when an error is returned.
std::optional<std::string> readSpacePoints(TextReader& in, LandmarkDataset& dataset, i16 D, PointsReading& state) {
    SpaceLandmarkTreeBuilder tree(dataset, D);
    IndividualNumbers numbers;
    long long individualLines = 0;
    long long pointsSinceIndividual = 0;
    long long expectedPoints = 0;
    std::vector<std::string_view> parts;

    while (!in.atEnd()) {
        const std::string_view raw = in.nextLine();
        ++state.lineNumber;
        IndividualNumbers plainNumbers;
        double xyz[3] = {0.0, 0.0, 0.0};
        // The plain tests work on the raw line; only a line that both turn down is cleaned and put
        // through the full checks.
        const bool plainPoint = plainSpacePointLine(raw, xyz);
        const bool plainIndividual = !plainPoint && plainIndividualLine(raw, plainNumbers);
        bool individual = plainIndividual;
        std::string_view line = raw;
        if (!plainPoint && !plainIndividual) {
            line = cleanPointsLine(raw);
            if (isBlank(line)) continue;
            individual = IsIndividualLine(line, parts);
            if (!individual && !IsSpacePointsLine(line, xyz)) {
                // The two-dimensional test only picks the clearer message; the line is refused
                // either way.
                if (IsPointsLine(line, parts))
                    return "Invalid line format: a point line of a three-dimensional file holds three numbers, x y z [ " +
                           quotedLine(line) + " ]";
                return "Invalid line format [ " + quotedLine(line) + " ]";
            }
        }

        if (individual) {
            // At the second individual line the first individual is complete, and its count
            // becomes the one all others must match. With 6 points there, a second individual of 5
            // fails at the third individual line or at the end of the file.
            if (individualLines == 1) {
                expectedPoints = pointsSinceIndividual;
                if (expectedPoints < 5)
                    ui().messageBox("WARNING: You need at least five points for RWA and four for Uniform in three "
                                    "dimensions",
                                    style::Information, kDataTitle);
            }
            if (pointsSinceIndividual != expectedPoints) return std::string("INCORRECT NUMBER OF POINTS");
            pointsSinceIndividual = 0;
            ++individualLines;
            state.individualLine.assign(line);
            numbers = plainIndividual ? plainNumbers : individualNumbers(parts);
        } else {
            if (individualLines == 0) return "Invalid line format: a point line before the first individual line [ " +
                                             quotedLine(line) + " ]";
            // Asked for at the point, not at the individual line, so an individual without points
            // is never added to the tree.
            LandmarkIndividual& filed = tree.individual(numbers.p, numbers.f, numbers.i);
            appendPoint(filed, xyz);
            ++pointsSinceIndividual;
        }
    }
    // No individual line follows the last individual, so its count is checked here. A lone
    // individual is exempt, as expectedPoints is still 0.
    if (individualLines >= 2 && pointsSinceIndividual != expectedPoints)
        return std::string("INCORRECT NUMBER OF POINTS");
    return std::nullopt;
}

}  // namespace

bool IsSpacePointsLine(std::string_view line, double (&xyz)[3]) {
    try {
        // One separator serves the whole line, a comma before a space before a tab, so "1, 2, 3"
        // splits at its commas and the spaces are trimmed.
        char sep = 0;
        if (line.find(',') != std::string_view::npos) sep = ',';
        else if (line.find(' ') != std::string_view::npos) sep = ' ';
        else if (line.find('\t') != std::string_view::npos) sep = '\t';
        else return false;
        std::size_t start = 0;
        for (int field = 0;; ++field) {
            const std::size_t at = line.find(sep, start);
            const std::string_view text = line.substr(start, at == std::string_view::npos ? at : at - start);
            // A fourth field is refused before xyz is written, which keeps the index within 0 to
            // 2. A line refused later, such as "1,2", has already overwritten the first values.
            if (field == 3 || !isNumeric(text)) return false;
            xyz[field] = decimalValue(trimSpaces(text));
            if (at == std::string_view::npos) return field == 2;
            start = at + 1;
        }
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReadSpacePointsFile(TextReader& in, const std::string& strFilename, LandmarkDataset& dataset, i16 D) {
    dataset.Dimension = 3;
    PointsReading state;
    return readWithMessage(strFilename, state, [&] { return readSpacePoints(in, dataset, D, state); });
}

}  // namespace kervano
