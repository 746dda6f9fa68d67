#pragma once
// How an analysis command's run ended: one word for the outcome of every command (the distances,
// the shape analyses, the ANOVA, the G matrix), and the reason when the command knows it, put
// into the same words by both front ends: the window shows them in a box, the batch names why a
// step failed.
#include <string>

namespace kervano {

// How far the run got: each ending is a stage past the one before it.
enum class RunEnd {
    NotStarted,        // nothing to analyse was selected, or a dialog was closed: nothing happened
    Stopped,           // the run ended before its report was in place (the analysis stopped or failed)
    NotWritten,        // the results were complete; their report could not be written
    NotHandedBack,     // the report is in place; its values did not reach the data object
    ExtrasNotWritten,  // report and values are in place; the files written beside them are not
    Completed,         // everything the command does is done
};

struct RunStatus {
    RunEnd end = RunEnd::NotStarted;
    // Why it ended short of Completed, as far as the command knows more than its analysis has
    // shown: a trapped failure ("out.txt could not be created: Permission denied"), or what it saw
    // ("the analysis did not complete"). Empty when the analysis has said why in its own message.
    std::string reason;

    bool analysed() const { return end >= RunEnd::NotWritten; }
    bool reportWritten() const { return end >= RunEnd::NotHandedBack; }
    bool handedBack() const { return end >= RunEnd::ExtrasNotWritten; }
    bool completed() const { return end == RunEnd::Completed; }
};

// The reason of a run whose analysis stopped and has said so in its own messages.
inline constexpr const char* kAnalysisIncomplete = "the analysis did not complete";

// The reason of a run the user cancelled.
inline constexpr const char* kCancelledReason = "cancelled; everything is as it was";

// What the front ends say of a run that ended short of its report and values, in the same words:
// the reason and what became of the report ("the report r.txt could not be created: Permission
// denied; it and the phenotype data are as they were"), or that it was cancelled. Empty for a run
// whose report and values are in place.
std::string runFailure(const RunStatus& status, const std::string& report);

// What a run whose files beside the report (extras, such as "R.dat and RefConf.dat") were not
// written left undone; empty unless it ended at ExtrasNotWritten.
std::string runWarning(const RunStatus& status, const std::string& extras);

// Whether runFailure tells more than the analysis's own messages have: a window shows it then.
bool runFailureIsNews(const RunStatus& status);

}  // namespace kervano
