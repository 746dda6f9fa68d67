#pragma once
// Test doubles for the services: a UI that records every box and answers from a script, and
// a system with fixed folders and clock.
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "services.h"

namespace kervano {

struct RecordedBox {
    std::string text;
    int style = 0;
    std::string title;
    bool operator==(const RecordedBox&) const = default;
};

class RecordingUi : public UiService {
public:
    int messageBox(const std::string& text, int boxStyle, const std::string& title) override;
    void setMousePointer(int p) override;
    int mousePointer() const override { return pointer_; }
    void doEvents() override { ++eventPasses; }
    std::optional<std::string> saveAs(const std::string& title, const std::string& defaultExtension) override;
    std::optional<SaveChoice> saveReport(const std::string& title, const std::string& defaultExtension) override;
    std::optional<std::string> inputText(const InputDialog& dialog) override;
    std::optional<FormAnswers> form(const FormDialog& dialog) override;
    void progress(const std::string& task, long done, long total) override;
    void showStatus(const std::string& text) override { statuses.push_back(text); }
    // True from the poll after cancelAfterPolls polls on (never while it is negative).
    bool cancelRequested() override;

    // Answers for the next boxes, in order; a box with no scripted answer gets its default.
    std::deque<int> answers;
    // Results of the next Save As and input dialogs, in order; none left means cancelled. A text
    // the input dialog's rule refuses cannot be confirmed: the dialog is closed instead.
    std::deque<std::optional<std::string>> savePaths;
    std::deque<std::optional<std::string>> inputs;
    // Whether the next report save dialogs replace the file (none left: append), and the answers
    // of the next settings dialogs (none left: closed; an answer a field refuses closes it too).
    std::deque<bool> replaceAnswers;
    std::deque<std::optional<FormAnswers>> forms;
    long cancelAfterPolls = -1;

    std::vector<RecordedBox> boxes;
    std::vector<int> pointerChanges;
    std::vector<std::string> dialogTitles;
    std::vector<std::string> inputLabels;
    std::vector<std::string> formNames;
    std::vector<std::string> statuses;
    std::vector<std::string> reportDialogs;  // the titles of the report save dialogs
    long cancelPolls = 0;
    int eventPasses = 0;
    long progressCalls = 0;

private:
    int pointer_ = pointer::Default;
};

// The machine itself, except that file writes fail with error once allowed bytes have gone out:
// a full disk or a failing device part-way through a report.
class FailingWrites : public RealSystem {
public:
    explicit FailingWrites(std::size_t allowed, int error = ENOSPC) : allowed_(allowed), error_(error) {}
    long writeFile(int fd, const char* data, std::size_t size) override;

private:
    std::size_t allowed_;
    int error_;
    std::size_t written_ = 0;
};

class FixedSystem : public SystemService {
public:
    FixedSystem(std::string temp, std::string current, TimeOfDay time = {14, 32, 5})
        : temp_(std::move(temp)), current_(std::move(current)), time_(time) {}
    std::string tempFolder() override { return temp_; }
    TimeOfDay now() override { return time_; }
    std::string currentFolder() override { return current_; }

private:
    std::string temp_;
    std::string current_;
    TimeOfDay time_;
};

}  // namespace kervano
