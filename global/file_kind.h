#pragma once
// Recognising a data file by its first line, the section marker.
#include <string>
#include <string_view>

#include "platform/int16.h"

namespace kervano {

namespace filekind {
inline constexpr i16 Unknown = -1;
inline constexpr i16 Points = 1;
inline constexpr i16 Phenotypes = 2;
inline constexpr i16 Distances = 3;
inline constexpr i16 CentroidSize = 4;
inline constexpr i16 DistancesAndCentroidSize = 5;
}  // namespace filekind

// The marker as compared: every space removed, then upper-cased (tabs are kept).
std::string normaliseMarker(std::string_view line);

// The kind of a marker line: 1 to 5 for the known markers, -1 for anything else.
i16 markerKind(std::string_view line);

// The kind of the file: that of its first line, -1 when it cannot be opened or has no line.
i16 GetDataFileType(const std::string& strFilename);

}  // namespace kervano
