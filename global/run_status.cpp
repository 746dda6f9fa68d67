/*
 * Words a RunStatus for the front ends: text for a run short of its report and values, text for
 * extras left unwritten, and whether the failure text is news.
 */
#include "run_status.h"

namespace kervano {

std::string runFailure(const RunStatus& status, const std::string& report) {
    // Tested before the switch so that a cancelled run gets this text alone, without "; no report
    // written" behind it.
    if (status.reason == kCancelledReason) return status.reason;
    switch (status.end) {
        case RunEnd::NotStarted:
        case RunEnd::Stopped: return (status.reason.empty() ? "" : status.reason + "; ") + "no report written";
        case RunEnd::NotWritten:
            return "the report " + (status.reason.empty() ? report + " could not be written" : status.reason) +
                   "; it and the phenotype data are as they were";
        case RunEnd::NotHandedBack: return "the results could not be added to the phenotype data";
        case RunEnd::ExtrasNotWritten:
        case RunEnd::Completed: break;
    }
    return {};
}

std::string runWarning(const RunStatus& status, const std::string& extras) {
    if (status.end != RunEnd::ExtrasNotWritten) return {};
    return extras + " were not appended (" + status.reason + "); the report and the scores are in place";
}

bool runFailureIsNews(const RunStatus& status) {
    if (status.handedBack()) return false;
    if (status.end == RunEnd::NotStarted) return false;  // a dialog closed: the user knows
    // An empty reason or kAnalysisIncomplete means the analysis has spoken for itself, so a box
    // would add nothing.
    return !status.reason.empty() && status.reason != kAnalysisIncomplete;
}

}  // namespace kervano
