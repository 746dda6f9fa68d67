#pragma once
// The desktop's UI services: message boxes, the hourglass, Save As, the input dialogs and
// progress, all on the one UI thread. The main window follows the busy state and the progress
// through the signals.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

class QAbstractButton;
class QWidget;

namespace kervano::gui {

// The box a style value describes, not yet shown: icon (style & 0x70), buttons (style & 7),
// default button (style & 0x300), the Escape button, the title and the text as plain text.
std::unique_ptr<QMessageBox> makeMessageBox(const std::string& text, int boxStyle, const std::string& title,
                                            QWidget* parent = nullptr);

// The answer number of a button of a box (answer::Ok ... answer::No; Abort 3, Retry 4,
// Ignore 5); 0 for a button no style shows.
int answerOf(QMessageBox::StandardButton button);

// The answer a box of this style gives when it is closed without a button: Cancel where there
// is one, otherwise its least committal button (OK, No, Abort).
int escapeAnswer(int boxStyle);

// The status-bar text of a progress report.
QString progressText(const std::string& task, long done, long total);

class QtUi : public QObject, public UiService {
    Q_OBJECT
public:
    explicit QtUi(QObject* parent = nullptr);
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    int messageBox(const std::string& text, int boxStyle, const std::string& title) override;
    void setMousePointer(int pointerValue) override;
    int mousePointer() const override { return pointer_; }
    void doEvents() override;
    std::optional<std::string> saveAs(const std::string& title, const std::string& defaultExtension) override;
    std::optional<SaveChoice> saveReport(const std::string& title, const std::string& defaultExtension) override;
    std::optional<std::string> inputText(const InputDialog& dialog) override;
    std::optional<FormAnswers> form(const FormDialog& dialog) override;
    void progress(const std::string& task, long done, long total) override;
    void showStatus(const std::string& text) override;
    // Lets a click on Cancel through (at most every few tens of milliseconds) and says whether
    // there was one since the command started.
    bool cancelRequested() override;

    // The button that cancels the running command: the one widget input reaches while a command
    // lets events run (every other click and key press is dropped, not kept for later; Escape
    // cancels too). The flag clears when the next command starts.
    void setCancelButton(QAbstractButton* button);
    void requestCancel();
    bool cancelPending() const { return cancelled_; }
    // The files chosen in the save dialogs of this session, first chosen first, each once.
    const std::vector<std::string>& savedFiles() const { return savedFiles_; }

    // True while the hourglass shows: a command is running.
    bool busy() const { return pointer_ == pointer::Hourglass; }
    // True while a command runs, also in the events it lets run before it shows the hourglass:
    // nothing may then start, nor take away the window the command belongs to.
    bool commandRunning() const { return busy() || eventPasses_ > 0; }
    // The window the dialogs belong to; the active window when none is set.
    void setDialogParent(QWidget* window) { dialogParent_ = window; }

signals:
    void busyChanged(bool busy);
    // A line for the status bar saying how a command ended.
    void statusReported(const QString& text);
    // A progress report to show; finished when the task has ended.
    void progressReported(const QString& text, bool finished);

private:
    QWidget* dialogParent() const;
    // One pass of pending events during a command, with user input dropped except on Cancel.
    void passEvents();
    std::optional<std::string> chooseFile(const std::string& title, const std::string& defaultExtension,
                                          bool confirmOverwrite);

    QPointer<QWidget> dialogParent_;
    int pointer_ = pointer::Default;
    bool cursorOverridden_ = false;
    int eventPasses_ = 0;  // doEvents and progress passes under way
    QString saveFolder_;  // where the last Save As went, for the next one
    QPointer<QAbstractButton> cancelButton_;
    std::vector<std::string> savedFiles_;
    bool cancelled_ = false;
    QElapsedTimer cancelPolled_;
    std::string progressTask_;
    QElapsedTimer progressShown_;
};

}  // namespace kervano::gui
