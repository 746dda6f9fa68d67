#pragma once
// The notes of the data analysed, written into a genetics report once it is in place.
#include <cstdint>
#include <string>

#include "global/global.h"

namespace kervano {

// For a completed run, addReportNotes(path, notes.reportLines, blockStart); a report that cannot
// take them leaves the run at NotWritten with the reason.
void noteGeneticsReport(RunStatus& status, const std::string& path, const DataNotes& notes,
                        std::uintmax_t blockStart = 0);

}  // namespace kervano
