/*
 * Plays the user from queues filled beforehand. A dialog call logs its request, then takes the
 * front entry of its queue, so entries must be queued in call order. An entry is used up even when
 * the dialog's rules refuse it. FailingWrites passes writes to the real system until its byte
 * budget is spent.
 */
#include "recording_ui.h"

#include <algorithm>
#include <cerrno>

namespace kervano {

int RecordingUi::messageBox(const std::string& text, int boxStyle, const std::string& title) {
    boxes.push_back({text, boxStyle, title});
    if (answers.empty()) return defaultAnswer(boxStyle);
    const int a = answers.front();
    answers.pop_front();
    return a;
}

void RecordingUi::setMousePointer(int p) {
    pointer_ = p;
    pointerChanges.push_back(p);
}

std::optional<std::string> RecordingUi::saveAs(const std::string& title, const std::string&) {
    dialogTitles.push_back(title);
    if (savePaths.empty()) return std::nullopt;
    auto path = savePaths.front();
    savePaths.pop_front();
    return path;
}

std::optional<std::string> RecordingUi::inputText(const InputDialog& dialog) {
    inputLabels.push_back(dialog.label);
    if (inputs.empty()) return std::nullopt;
    auto text = inputs.front();
    inputs.pop_front();
    if (text && !dialog.accepts(*text)) return std::nullopt;
    return text;
}

std::optional<SaveChoice> RecordingUi::saveReport(const std::string& title, const std::string& defaultExtension) {
    reportDialogs.push_back(title);
    // Takes its path from savePaths and logs the title in dialogTitles too; a cancelled save uses
    // up no replace answer.
    const auto path = saveAs(title, defaultExtension);
    if (!path) return std::nullopt;
    bool replace = false;
    if (!replaceAnswers.empty()) {
        replace = replaceAnswers.front();
        replaceAnswers.pop_front();
    }
    return SaveChoice{*path, replace};
}

std::optional<FormAnswers> RecordingUi::form(const FormDialog& dialog) {
    formNames.push_back(dialog.name);
    if (forms.empty()) return std::nullopt;
    auto answers = forms.front();
    forms.pop_front();
    // The sizes must match before the loop, which indexes the fields by answer.
    if (!answers || answers->size() != dialog.fields.size()) return std::nullopt;
    for (std::size_t i = 0; i < answers->size(); ++i)
        if (!dialog.fields[i].accepts((*answers)[i])) return std::nullopt;
    return answers;
}

bool RecordingUi::cancelRequested() {
    ++cancelPolls;
    // With cancelAfterPolls 2, polls 1 and 2 give false and the third true; 0 cancels at the
    // first.
    return cancelAfterPolls >= 0 && cancelPolls > cancelAfterPolls;
}

void RecordingUi::progress(const std::string&, long, long) { ++progressCalls; }

long FailingWrites::writeFile(int fd, const char* data, std::size_t size) {
    if (written_ >= allowed_) {
        errno = error_;
        return -1;
    }
    // The write that crosses the limit is cut short, not failed: with 10 allowed and 8 written,
    // another 8 becomes 2, and once those are out the next call fails.
    const long n = RealSystem::writeFile(fd, data, std::min(size, allowed_ - written_));
    if (n > 0) written_ += static_cast<std::size_t>(n);
    return n;
}

}  // namespace kervano
