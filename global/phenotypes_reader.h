#pragma once
// The phenotypes reader: a file of kind 2 into phenotype dataset D.
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "platform/platform.h"

namespace kervano {

// Reads every line of in, whose marker line has been read, into dataset, adding to what it
// holds; strFilename names the file in the message. True when read to the end; false after
// showing the line-numbered error box (what was filed before stays).
bool ReadPhenotypesFile(TextReader& in, const std::string& strFilename, T_MetaPhenoPop& dataset, i16 D);

// An individual line of a phenotypes file; parts receives its split at ".".
bool IsPhenoIndividualLine(std::string_view line, std::vector<std::string_view>& parts);
// A value line: no comma, and numeric once trimmed of spaces.
bool IsPhenotypeLine(std::string_view line);

}  // namespace kervano
