#pragma once
// The batch front end's UI: message boxes go to standard error as "title: text", questions
// take a preset answer or their default button, dialogs are answered from presets.
#include <cstdio>
#include <optional>
#include <string>

#include "services.h"

namespace kervano {

class ConsoleUi : public UiService {
public:
    explicit ConsoleUi(std::FILE* out = stderr);

    int messageBox(const std::string& text, int boxStyle, const std::string& title) override;
    void setMousePointer(int p) override { pointer_ = p; }
    int mousePointer() const override { return pointer_; }
    void doEvents() override {}
    std::optional<std::string> saveAs(const std::string& title, const std::string& defaultExtension) override;
    std::optional<std::string> inputText(const InputDialog& dialog) override;
    void progress(const std::string& task, long done, long total) override;

    // The answer given to Yes/No questions until changed; nothing means each box's default.
    void setQuestionAnswer(std::optional<int> a) { questionAnswer_ = a; }
    // The path the next Save As dialogs return (nothing: cancelled).
    void setSavePath(std::optional<std::string> path) { savePath_ = std::move(path); }
    // The text typed into the next input dialogs; one their rule refuses cannot be confirmed, so
    // the dialog is closed (nothing: closed without confirming).
    void setInputText(std::optional<std::string> text) { inputText_ = std::move(text); }
    // Progress is drawn only on a terminal.
    void setShowProgress(bool show) { showProgress_ = show; }

private:
    std::FILE* out_;
    int pointer_ = pointer::Default;
    std::optional<int> questionAnswer_;
    std::optional<std::string> savePath_;
    std::optional<std::string> inputText_;
    bool showProgress_;
    bool progressShown_ = false;
};

}  // namespace kervano
