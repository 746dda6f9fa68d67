/*
 * Adds the data's notes to a finished report, downgrading the run to NotWritten if that fails;
 * runs that did not complete pass through unchanged.
 */
#include "noted_report.h"

#include "platform/platform.h"

namespace kervano {

void noteGeneticsReport(RunStatus& status, const std::string& path, const DataNotes& notes,
                        std::uintmax_t blockStart) {
    if (status.end != RunEnd::Completed) return;
    try {
        addReportNotes(path, notes.reportLines, blockStart);
    } catch (const RuntimeError& e) {
        status.end = RunEnd::NotWritten;
        status.reason = writeFailure(path, e);
    }
}

}  // namespace kervano
