#include "noted_report.h"

#include "platform/platform.h"

namespace kervano {

bool noteGeneticsReport(RunStatus& status, const std::string& path, const DataNotes& notes,
                        std::uintmax_t blockStart) {
    if (status.end != RunEnd::Completed) return false;
    try {
        addReportNotes(path, notes.reportLines, blockStart);
        return true;
    } catch (const RuntimeError& e) {
        status.end = RunEnd::NotWritten;
        status.reason = writeFailure(path, e);
        return false;
    }
}

}  // namespace kervano
