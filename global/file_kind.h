#pragma once
// Recognising a data file by its first line, the section marker.
#include <string>
#include <string_view>

#include "kervano_data.h"
#include "platform/platform.h"

namespace kervano {

// The marker as compared: every space removed, then upper-cased (tabs are kept).
std::string normaliseMarker(std::string_view line);

// The kind of a marker line: 1 to 6 for the known markers, -1 for anything else.
i16 markerKind(std::string_view line);

// The kind of the file: that of its first line, -1 when it cannot be opened or has no line.
i16 GetDataFileType(const std::string& strFilename);

// The kind of the input in: that of the line it reads, its first, which is consumed (so the
// reader of that kind goes on from the same stream); -1 when there is no line to read.
i16 GetDataStreamType(TextReader& in);

}  // namespace kervano
