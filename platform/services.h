#pragma once
// The user-interface and system services the computing code reaches through one injected
// instance each: the desktop, the batch front end and the tests supply their own.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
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
    bool accepts(const std::string& text) const { return !acceptable || acceptable(text); }
};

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
    // A one-line input dialog (ALPHA, score index): the text confirmed, or nothing when closed.
    virtual std::optional<std::string> inputText(const InputDialog& dialog) = 0;
    // Progress of a long computation: done of total steps (total 0 when unknown); done < 0
    // says the task has ended.
    virtual void progress(const std::string& task, long done, long total) = 0;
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

// The user interface while one routine runs that may say the same for every element it handles
// (a fit's warning for each configuration it cannot scale): each message box of one text, style
// and title is shown once, and answered again as the first was. Everything else goes to the
// service in use when it was made; install it for the routine with ScopedServices.
class OnceEachMessage : public UiService {
public:
    OnceEachMessage() : inner_(ui()) {}
    int messageBox(const std::string& text, int boxStyle, const std::string& title) override;
    void setMousePointer(int pointer) override { inner_.setMousePointer(pointer); }
    int mousePointer() const override { return inner_.mousePointer(); }
    void doEvents() override { inner_.doEvents(); }
    std::optional<std::string> saveAs(const std::string& title, const std::string& defaultExtension) override {
        return inner_.saveAs(title, defaultExtension);
    }
    std::optional<std::string> inputText(const InputDialog& dialog) override { return inner_.inputText(dialog); }
    void progress(const std::string& task, long done, long total) override { inner_.progress(task, done, total); }

private:
    UiService& inner_;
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
