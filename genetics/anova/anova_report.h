#pragma once
// Composing the report text and writing it without leaving a partial report behind.
#include <string>
#include <vector>

#include "anova_design.h"
#include "anova_records.h"
#include "platform/platform.h"

namespace kervano {

// The lines after the header: the population blocks, two empty lines and the metapopulation
// block. Subscript when the four population arrays differ in length; Overflow for a value that
// is not finite.
std::vector<std::string> reportBody(const T_PopulationAnova& popAnova, const T_MetaPopAnova& metaAnova);

// The whole report of a phenotype dataset, and the block of a shape-score dataset (two empty
// lines, the header with "  RW" + position, the body).
std::vector<std::string> anovaReport(const T_PopulationAnova& popAnova, const T_MetaPopAnova& metaAnova,
                                     AnovaDesign design);
std::vector<std::string> rwAnovaReport(const T_PopulationAnova& popAnova, const T_MetaPopAnova& metaAnova,
                                       AnovaDesign design, int position, const std::string& axisName = "RW");

// Writes lines to path: Output replaces it through a new file renamed over it once complete,
// Append adds them as one block under the file's lock. On a failure the FileError escapes and
// path holds what it held before.
void writeReportLines(const std::string& path, const std::vector<std::string>& lines, OpenMode mode);

}  // namespace kervano
