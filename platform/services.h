#pragma once
// The user-interface and system services the computing code reaches through one injected
// instance each: the desktop, the batch front end and the tests supply their own.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <tuple>

namespace kervano {

// Message-box style values: icon plus buttons plus default button.
namespace style {
inline constexpr int OkOnly = 0;
inline constexpr int YesNo = 4;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;
}  // namespace style

// Buttons a message box returns.
namespace answer {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace answer

// The button a box returns when nobody chooses: its default button.
int defaultAnswer(int boxStyle);

namespace pointer {
inline constexpr int Default = 0;
inline constexpr int Hourglass = 11;
}  // namespace pointer

// A small modal dialog with a label, a text box and a "&Continue" button that is enabled only
// while the text passes the dialog's rule (always, when there is none).
struct InputDialog {
    std::string name;  // the form, for example "frmInputALFA"
    std::string label;
    std::string initialText;
    std::function<bool(const std::string&)> acceptable;
    // The desktop may open the dialog with the text last confirmed in it (in this session or an
    // earlier one) in place of initialText.
    bool remembered = false;
    bool accepts(const std::string& text) const { return !acceptable || acceptable(text); }
};

// The answer of the save dialog of a report that is appended to: the file, and whether the user
// chose to replace what it holds instead.
struct SaveChoice {
    std::string path;
    bool replace = false;
};

// A dialog of settings answered together: each field a choice among fixed words or a text its
// rule accepts; OK is enabled while every text is accepted.
struct FormField {
    std::string name;                    // the field's name (what the desktop remembers it by)
    std::string label;                   // with its access key
    std::vector<std::string> choices;    // one of these; empty: a text
    std::string initialText;             // the choice or the text it opens with
    std::function<bool(const std::string&)> acceptable;  // of a text; none: any
    std::string help;                    // what the field means, in a sentence
    bool accepts(const std::string& text) const {
        if (!choices.empty()) {
            for (const std::string& c : choices)
                if (c == text) return true;
            return false;
        }
        return !acceptable || acceptable(text);
    }
};

struct FormDialog {
    std::string name;   // the form, for example "frmGMatrixSettings"
    std::string title;
    std::vector<FormField> fields;
    bool remembered = false;  // the desktop opens it with the answers last confirmed
};

// One answer per field, in order.
using FormAnswers = std::vector<std::string>;

class UiService {
public:
    virtual ~UiService() = default;
    // A modal message box; returns the button pressed. title is never empty: components pass
    // their own default title where a box has none of its own.
    virtual int messageBox(const std::string& text, int boxStyle, const std::string& title) = 0;
    virtual void setMousePointer(int pointer) = 0;
    virtual int mousePointer() const = 0;
    // Lets pending window events run.
    virtual void doEvents() = 0;
    // The Save As dialog: the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> saveAs(const std::string& title, const std::string& defaultExtension) = 0;
    // The save dialog of a report that is appended to: an existing file is appended to unless the
    // user chooses to replace it. Without a question of its own: saveAs, appending.
    virtual std::optional<SaveChoice> saveReport(const std::string& title, const std::string& defaultExtension);
    // A one-line input dialog (ALPHA, score index): the text confirmed, or nothing when closed.
    virtual std::optional<std::string> inputText(const InputDialog& dialog) = 0;
    // A dialog of settings: the answers confirmed, or nothing when closed. Without a dialog of its
    // own: each field asked in turn as an input dialog.
    virtual std::optional<FormAnswers> form(const FormDialog& dialog);
    // Progress of a long computation: done of total steps (total 0 when unknown); done < 0
    // says the task has ended.
    virtual void progress(const std::string& task, long done, long total) = 0;
    // How a command ended, in a line for the status bar (a front end without one shows nothing).
    virtual void showStatus(const std::string& text);
    // Whether the user has asked to stop the computation under way (the desktop's Cancel). Long
    // computations ask between steps and stop as though they had not started.
    virtual bool cancelRequested();
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class SystemService {
public:
    virtual ~SystemService() = default;
    // The folder for temporary files, with its trailing separator.
    virtual std::string tempFolder() = 0;
    virtual TimeOfDay now() = 0;
    virtual std::string currentFolder() = 0;
    // Writes to an open file as write(2) does (the count written, or -1 with errno set). Every
    // report and matrix file goes out through here, so a test can make a write fail part-way.
    virtual long writeFile(int fd, const char* data, std::size_t size);
};

// The services in use; the console UI and the real system until something else is installed.
UiService& ui();
SystemService& sys();
void setUi(UiService* service);          // nullptr restores the console
void setSystem(SystemService* service);  // nullptr restores the real system

// Installs services for one scope (a test, a batch run) and restores the previous ones.
class ScopedServices {
public:
    ScopedServices(UiService* uiService, SystemService* systemService);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    UiService* previousUi_;
    SystemService* previousSystem_;
};

// A user interface that passes everything to another (the one in use when it was made, unless
// given): what a routine's own interface changes is all its subclass overrides.
class ForwardingUi : public UiService {
public:
    ForwardingUi() : inner_(ui()) {}
    explicit ForwardingUi(UiService& inner) : inner_(inner) {}
    int messageBox(const std::string& text, int boxStyle, const std::string& title) override {
        return inner_.messageBox(text, boxStyle, title);
    }
    void setMousePointer(int pointer) override { inner_.setMousePointer(pointer); }
    int mousePointer() const override { return inner_.mousePointer(); }
    void doEvents() override { inner_.doEvents(); }
    std::optional<std::string> saveAs(const std::string& title, const std::string& defaultExtension) override {
        return inner_.saveAs(title, defaultExtension);
    }
    std::optional<SaveChoice> saveReport(const std::string& title, const std::string& defaultExtension) override {
        return inner_.saveReport(title, defaultExtension);
    }
    std::optional<std::string> inputText(const InputDialog& dialog) override { return inner_.inputText(dialog); }
    std::optional<FormAnswers> form(const FormDialog& dialog) override { return inner_.form(dialog); }
    void progress(const std::string& task, long done, long total) override { inner_.progress(task, done, total); }
    void showStatus(const std::string& text) override { inner_.showStatus(text); }
    bool cancelRequested() override { return inner_.cancelRequested(); }

private:
    UiService& inner_;
};

// The user interface while one routine runs that may say the same for every element it handles
// (a fit's warning for each configuration it cannot scale): each message box of one text, style
// and title is shown once, and answered again as the first was. Everything else goes to the
// service in use when it was made; install it for the routine with ScopedServices.
class OnceEachMessage : public ForwardingUi {
public:
    int messageBox(const std::string& text, int boxStyle, const std::string& title) override;

private:
    std::map<std::tuple<std::string, int, std::string>, int> answers_;
};

// The machine itself: TMPDIR (or /tmp/), the local clock, the process's current folder.
class RealSystem : public SystemService {
public:
    std::string tempFolder() override;
    TimeOfDay now() override;
    std::string currentFolder() override;
};

}  // namespace kervano
