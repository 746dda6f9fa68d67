/*
 * Carries out the UI services with Qt widgets: style numbers become message boxes, and the clicked
 * buttons become answer numbers again. The dialogs run their own event loops, while doEvents() and
 * progress() let pending events through in the middle of a command. Three members keep this
 * consistent: pointer_ holds the pointer last asked for, cursorOverridden_ tells whether this
 * object has an hourglass on Qt's cursor stack, and eventPasses_ counts the event passes under
 * way. commandRunning() combines the first and the last.
 */
#include "qt_ui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <vector>

#include "input_dialog.h"

namespace kervano::gui {
namespace {

inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;

// Repaints of the progress text at most this often.
inline constexpr qint64 kProgressIntervalMs = 50;

// The order matters: makeMessageBox() uses the default-button number of the style as an index into
// this list.
std::vector<QMessageBox::StandardButton> buttonsOf(int boxStyle) {
    switch (boxStyle & 7) {
        case 1: return {QMessageBox::Ok, QMessageBox::Cancel};
        case 2: return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
        case 3: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case 4: return {QMessageBox::Yes, QMessageBox::No};
        case 5: return {QMessageBox::Retry, QMessageBox::Cancel};
        default: return {QMessageBox::Ok};
    }
}

QMessageBox::Icon iconOf(int boxStyle) {
    switch (boxStyle & 0x70) {
        case style::Critical: return QMessageBox::Critical;
        case style::Question: return QMessageBox::Question;
        case style::Exclamation: return QMessageBox::Warning;
        case style::Information: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// Retry and Ignore have no case because escapeAnswer() does not return them. Both functions go by
// the same low three bits as buttonsOf(), so the button named here is one the box has.
QMessageBox::StandardButton escapeButtonOf(int boxStyle) {
    switch (escapeAnswer(boxStyle)) {
        case answer::Cancel: return QMessageBox::Cancel;
        case answer::No: return QMessageBox::No;
        case kAbort: return QMessageBox::Abort;
        default: return QMessageBox::Ok;
    }
}

// While a dialog of a running command is open it shows the ordinary pointer, not the hourglass.
class OrdinaryPointer {
public:
    // Qt keeps override cursors on a stack: the arrow goes on top of the hourglass and removing it
    // brings the hourglass back. The flag is copied, so the destructor pops exactly when the
    // constructor pushed.
    explicit OrdinaryPointer(bool overridden) : active_(overridden) {
        if (active_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~OrdinaryPointer() {
        if (active_) QGuiApplication::restoreOverrideCursor();
    }
    OrdinaryPointer(const OrdinaryPointer&) = delete;
    OrdinaryPointer& operator=(const OrdinaryPointer&) = delete;

private:
    bool active_;
};

}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const std::string& text, int boxStyle, const std::string& title,
                                            QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    // Without this Qt guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    box->setWindowTitle(QString::fromStdString(title));
    box->setIcon(iconOf(boxStyle));
    const auto buttons = buttonsOf(boxStyle);
    std::vector<QPushButton*> added;
    for (const auto button : buttons) added.push_back(box->addButton(button));
    // Gives 0 to 3. Style 0x104 has Yes and No with index 1, so No is the default; 0x204 asks for
    // index 2, which that box lacks, and falls back to Yes.
    const std::size_t defaultIndex = static_cast<std::size_t>((boxStyle & 0x300) >> 8);
    box->setDefaultButton(added[defaultIndex < added.size() ? defaultIndex : 0]);
    box->setEscapeButton(box->button(escapeButtonOf(boxStyle)));
    return box;
}

int answerOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok: return answer::Ok;
        case QMessageBox::Cancel: return answer::Cancel;
        case QMessageBox::Abort: return kAbort;
        case QMessageBox::Retry: return kRetry;
        case QMessageBox::Ignore: return kIgnore;
        case QMessageBox::Yes: return answer::Yes;
        case QMessageBox::No: return answer::No;
        default: return 0;
    }
}

int escapeAnswer(int boxStyle) {
    switch (boxStyle & 7) {
        case 1:
        case 3:
        case 5: return answer::Cancel;
        case 2: return kAbort;
        case 4: return answer::No;
        default: return answer::Ok;
    }
}

// The order of the tests decides: a negative count means done whatever the total is. After that, 3
// of 10 reads "3/10", 3 with total 0 reads "iteration 3", and 0 with total 0 shows the name with
// dots.
QString progressText(const std::string& task, long done, long total) {
    const QString name = QString::fromStdString(task);
    if (done < 0) return QCoreApplication::translate("QtUi", "%1: done").arg(name);
    if (total > 0) return QStringLiteral("%1: %2/%3").arg(name).arg(done).arg(total);
    if (done > 0) return QCoreApplication::translate("QtUi", "%1: iteration %2").arg(name).arg(done);
    return QStringLiteral("%1...").arg(name);
}

QtUi::QtUi(QObject* parent) : QObject(parent) {}

QtUi::~QtUi() {
    // The cursor stack belongs to the application, so an hourglass left on it would outlive this
    // object.
    if (cursorOverridden_) QGuiApplication::restoreOverrideCursor();
}

QWidget* QtUi::dialogParent() const {
    // The QPointer turns null when the window is destroyed, and the dialogs then fall back to the
    // active window.
    if (dialogParent_) return dialogParent_;
    return QApplication::activeWindow();
}

int QtUi::messageBox(const std::string& text, int boxStyle, const std::string& title) {
    const auto box = makeMessageBox(text, boxStyle, title, dialogParent());
    const OrdinaryPointer arrow(cursorOverridden_);
    box->exec();
    const int reply = answerOf(box->standardButton(box->clickedButton()));
    // 0 means that no known button was clicked, so the reply becomes the one the style gives for
    // closing the box.
    return reply != 0 ? reply : escapeAnswer(boxStyle);
}

void QtUi::setMousePointer(int pointerValue) {
    const bool wasBusy = busy();
    pointer_ = pointerValue;
    const bool nowBusy = busy();
    // One override however often a command asks for the hourglass.
    if (nowBusy && !cursorOverridden_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        cursorOverridden_ = true;
    } else if (!nowBusy && cursorOverridden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorOverridden_ = false;
    }
    // Sent last, when pointer_ and the cursor already agree, so a slot that asks busy() gets the
    // new state. Asking for the hourglass twice sends one signal.
    if (nowBusy != wasBusy) emit busyChanged(nowBusy);
}

namespace {

// A count rather than a flag, because an event handler may itself call doEvents() or progress().
// When the inner pass ends the count drops from 2 to 1, and commandRunning() stays true for the
// outer one. The destructor also restores it when an exception passes through.
class EventPass {
public:
    explicit EventPass(int& passes) : passes_(passes) { ++passes_; }
    ~EventPass() { --passes_; }
    EventPass(const EventPass&) = delete;
    EventPass& operator=(const EventPass&) = delete;

private:
    int& passes_;
};

}  // namespace

void QtUi::doEvents() {
    const EventPass pass(eventPasses_);
    QCoreApplication::processEvents();
}

std::optional<std::string> QtUi::saveAs(const std::string& title, const std::string& defaultExtension) {
    QFileDialog dialog(dialogParent(), QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QString suffix = QString::fromStdString(defaultExtension);
    dialog.setDefaultSuffix(suffix);
    QStringList filters;
    if (!suffix.isEmpty()) filters << tr("Data files (*.%1)").arg(suffix);
    filters << tr("All files (*)");
    dialog.setNameFilters(filters);
    dialog.setDirectory(saveFolder_.isEmpty() ? QString::fromStdString(sys().currentFolder()) : saveFolder_);

    const OrdinaryPointer arrow(cursorOverridden_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    QString path = chosen.first();
    // "All files" lets a name through without the suffix; the reports always carry it.
    if (!suffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        // With the suffix "dat", both "report" and "report." become "report.dat". A name that
        // already has a suffix, such as "report.txt", does not get here and stays as typed.
        if (!path.endsWith(QLatin1Char('.'))) path += QLatin1Char('.');
        path += suffix;
    }
    // Reached only for an accepted name, so a cancelled dialog leaves the remembered folder as it
    // was.
    saveFolder_ = QFileInfo(path).absolutePath();
    return QDir::toNativeSeparators(path).toStdString();
}

std::optional<std::string> QtUi::inputText(const InputDialog& dialog) {
    InputDialogWindow window(dialog, dialogParent());
    const OrdinaryPointer arrow(cursorOverridden_);
    return window.ask();
}

void QtUi::progress(const std::string& task, long done, long total) {
    const bool finished = done < 0 || (total > 0 && done >= total);
    const bool newTask = task != progressTask_ || !progressShown_.isValid();
    // Drops reports that come too soon, except the first of a task and the last. If 4/10 was shown
    // 10 ms ago, 5/10 is skipped but 10/10 still goes out.
    if (!finished && !newTask && progressShown_.elapsed() < kProgressIntervalMs) return;
    // Forgetting the name makes the next run of the same task count as new, so its first report is
    // not held back by the interval.
    progressTask_ = finished ? std::string() : task;
    progressShown_.start();
    emit progressReported(progressText(task, done, total), finished);
    // Lets the status bar repaint without letting anyone start something else meanwhile.
    const EventPass pass(eventPasses_);
    // Keyboard and mouse events are not discarded; they stay queued until a later pass that
    // accepts them.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace kervano::gui
