#pragma once
// The landmark-points reader: a file of kind 1 into landmark dataset D.
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "platform/platform.h"

namespace kervano {

// Reads every line of in, whose marker line has been read, into dataset, adding to what it
// holds; strFilename names the file in the message. True when read to the end; false after
// showing the line-numbered error box (what was filed before stays).
bool ReadPointsFile(TextReader& in, const std::string& strFilename, T_MetaPopulation& dataset, i16 D);

// The same for a three-dimensional points file (marker "[KERVANO-POINTS-3D]") into dataset, which
// is given Dimension 3: individual lines as in the 2-D file, point lines of exactly three numbers
// x y z (separated as IsPointsLine separates them). A point line of any other count of numbers
// is refused with its line, so a file mixing two and three numbers never loads.
bool ReadSpacePointsFile(TextReader& in, const std::string& strFilename, LandmarkDataset& dataset, i16 D);

// A point line of a three-dimensional file: split as IsPointsLine splits it, every field numeric,
// exactly three of them; xyz receives them.
bool IsSpacePointsLine(std::string_view line, double (&xyz)[3]);

// A line with its tabs at the start and at the end removed (spaces are kept).
std::string_view cleanPointsLine(std::string_view line);

// An individual line of a points file (already cleaned); parts receives its split at ".".
bool IsIndividualLine(std::string_view line, std::vector<std::string_view>& parts);
// A point line: split at its separator (comma, else space, else tab), every field numeric.
// fields receives the first two, x and y.
bool IsPointsLine(std::string_view line, std::vector<std::string_view>& fields);

// A point line in its plainest form: two plain decimals (plainDecimalValue) joined by one comma,
// or by one space when there is no comma, nothing else. Such a line is neither blank nor an
// individual line, IsPointsLine accepts it and decimalValue gives x and y as read here.
// Inline: the reader calls it per line.
inline bool plainPointLine(std::string_view line, double& x, double& y) {
    // x ends at the first character that cannot continue it; a plain y holds neither a comma
    // nor a space, so that character is the line's one separator.
    const char* const end = line.data() + line.size();
    const char* at = readPlainDecimal(line.data(), end, x);
    if (!at || at == end || (*at != ',' && *at != ' ')) return false;
    return readPlainDecimal(at + 1, end, y) == end;
}

// Three plain decimals joined by one comma each, or by one space each when there is no comma.
inline bool plainSpacePointLine(std::string_view line, double (&xyz)[3]) {
    const char* const end = line.data() + line.size();
    const char* at = readPlainDecimal(line.data(), end, xyz[0]);
    if (!at || at == end || (*at != ',' && *at != ' ')) return false;
    const char sep = *at;
    at = readPlainDecimal(at + 1, end, xyz[1]);
    if (!at || at == end || *at != sep) return false;
    return readPlainDecimal(at + 1, end, xyz[2]) == end;
}

}  // namespace kervano
