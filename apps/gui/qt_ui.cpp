/*
 * Gives running commands their dialogs, hourglass, progress text and cancelling on top of Qt. A
 * command marks its start and end through setMousePointer(), whose change of busy state clears an
 * old cancel request and is signalled to listeners. In between, progress(), doEvents() and
 * cancelRequested() let Qt handle events through passEvents(), where a filter drops user input
 * except on the Cancel button. Cancelling is cooperative: a request only sets a flag, which the
 * command sees when it calls cancelRequested(). Dialogs run their own event loop and swap the
 * hourglass for an arrow while they are open.
 */
#include "qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "input_dialog.h"

namespace kervano::gui {
namespace {

inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;

// Repaints of the progress text at most this often.
inline constexpr qint64 kProgressIntervalMs = 50;
// A computation that asks whether to stop lets a click on Cancel through at most this often.
inline constexpr qint64 kCancelPollMs = 40;

QSettings hostSettings() { return QSettings(QStringLiteral("Kervano"), QStringLiteral("kervano-gui")); }

// Input while a command lets events run: dropped, not kept for later (a click on a greyed button
// would otherwise run its command once this one ends), except on the Cancel button; Escape asks
// to cancel. Raw input reaches the windows first and then the widget it is for, which is where
// it is judged; shortcuts go to their actions and are dropped there.
class InputDuringCommand : public QObject {
public:
    InputDuringCommand(QtUi& ui, QAbstractButton* cancel) : ui_(ui), cancel_(cancel) {}

    // Returning true drops the event and false lets it go on. Types not listed, such as paint and
    // timer events, pass, which is what keeps the windows drawn while a command runs.
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::Shortcut:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd: break;
            default: return false;
        }
        if (!target->isWidgetType()) return event->type() == QEvent::Shortcut;
        auto* widget = static_cast<QWidget*>(target);
        // Children of the button count as the button. Once the button has been destroyed the
        // QPointer is null, and input to every widget is dropped, with Escape left as the way to
        // cancel.
        if (cancel_ && (widget == cancel_ || cancel_->isAncestorOf(widget))) return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ui_.requestCancel();
        return true;
    }

private:
    QtUi& ui_;
    QPointer<QAbstractButton> cancel_;
};

// The low three bits of the style choose the set of buttons. Their order matters: makeMessageBox()
// picks the default button by its position in this list.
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

// Each button returned here is in the set that buttonsOf() gives for the same style, so
// box->button() finds it. A new style has to be added to buttonsOf(), escapeAnswer() and this
// switch together.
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
    // Qt keeps override cursors on a stack: the arrow is pushed over the hourglass and popped
    // again at the end of the scope. Whether one was pushed is kept in active_, so push and pop
    // stay paired even if the busy state changes while the dialog is open.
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
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    box->setWindowTitle(QString::fromStdString(title));
    box->setIcon(iconOf(boxStyle));
    const auto buttons = buttonsOf(boxStyle);
    std::vector<QPushButton*> added;
    for (const auto button : buttons) added.push_back(box->addButton(button));
    // Two bits give the index of the default button. Style 0x104 has Yes and No and index 1, so No
    // is the default; 0x304 gives index 3, past the two buttons, and falls back to the first.
    const std::size_t defaultIndex = static_cast<std::size_t>((boxStyle & 0x300) >> 8);
    box->setDefaultButton(added[defaultIndex < added.size() ? defaultIndex : 0]);
    box->setEscapeButton(box->button(escapeButtonOf(boxStyle)));
    return box;
}

// 0 stands for no button and is not an answer; messageBox() replaces it by the escape answer.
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

// A negative done means finished and is tested first, whatever total is. For a task "Fit", 3 of 10
// gives "Fit: 3/10", 7 with total 0 gives "Fit: iteration 7", and 0 with total 0 gives "Fit...".
QString progressText(const std::string& task, long done, long total) {
    const QString name = QString::fromStdString(task);
    if (done < 0) return QCoreApplication::translate("QtUi", "%1: done").arg(name);
    if (total > 0) return QStringLiteral("%1: %2/%3").arg(name).arg(done).arg(total);
    if (done > 0) return QCoreApplication::translate("QtUi", "%1: iteration %2").arg(name).arg(done);
    return QStringLiteral("%1...").arg(name);
}

QtUi::QtUi(QObject* parent) : QObject(parent) {}

// An override left in place would outlive this object and keep the hourglass on the application.
QtUi::~QtUi() {
    if (cursorOverridden_) QGuiApplication::restoreOverrideCursor();
}

QWidget* QtUi::dialogParent() const {
    if (dialogParent_) return dialogParent_;
    return QApplication::activeWindow();
}

// A box that ends without a clicked button has no standard button, so its reply is 0 and the
// caller gets the answer Escape would have given for that style.
int QtUi::messageBox(const std::string& text, int boxStyle, const std::string& title) {
    const auto box = makeMessageBox(text, boxStyle, title, dialogParent());
    const OrdinaryPointer arrow(cursorOverridden_);
    box->exec();
    const int reply = answerOf(box->standardButton(box->clickedButton()));
    return reply != 0 ? reply : escapeAnswer(boxStyle);
}

void QtUi::setMousePointer(int pointerValue) {
    const bool wasBusy = busy();
    pointer_ = pointerValue;
    const bool nowBusy = busy();
    // The flag is cleared only on the change from idle to busy. With eventPasses_ above zero this
    // call comes from a handler that runs inside another command's passEvents(), and clearing it
    // there would lose a request made to that command.
    if (nowBusy && !wasBusy && eventPasses_ == 0) cancelled_ = false;  // a new command
    // One override however often a command asks for the hourglass.
    if (nowBusy && !cursorOverridden_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        cursorOverridden_ = true;
    } else if (!nowBusy && cursorOverridden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorOverridden_ = false;
    }
    // Emitted last, so that slots find the pointer, the cursor and the cancel flag already in
    // their new state, and only on a real change, so repeated requests for the hourglass signal
    // once.
    if (nowBusy != wasBusy) emit busyChanged(nowBusy);
}

namespace {

// Counts the passes in progress, which may nest when a handler lets events run itself. The
// destructor takes the count back on every way out, so an exception cannot leave it raised.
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

// The filter sits on the application object, so it sees events before their targets do, and only
// for the length of this call: dialogs that a command opens directly run outside it and get their
// input as usual.
void QtUi::passEvents() {
    const EventPass pass(eventPasses_);
    InputDuringCommand filter(*this, cancelButton_);
    qApp->installEventFilter(&filter);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&filter);
}

void QtUi::doEvents() { passEvents(); }

void QtUi::setCancelButton(QAbstractButton* button) { cancelButton_ = button; }

// Ignored when no command runs, since there is nothing to stop.
void QtUi::requestCancel() {
    if (busy()) cancelled_ = true;
}

// Meant to be asked often from inside a loop: if a step takes 1 ms, roughly one call in forty lets
// events run and the others only read the flag. The first call always does, because the timer is
// not yet valid. Once the flag is set no more events are run from here, so the command can wind up
// at once.
bool QtUi::cancelRequested() {
    if (!cancelled_ && (!cancelPolled_.isValid() || cancelPolled_.elapsed() >= kCancelPollMs)) {
        // Started before the events run, so a handler that asks again within the interval does not
        // start a pass of its own.
        cancelPolled_.start();
        passEvents();
    }
    return cancelled_;
}

void QtUi::showStatus(const std::string& text) { emit statusReported(QString::fromStdString(text)); }

std::optional<std::string> QtUi::saveAs(const std::string& title, const std::string& defaultExtension) {
    return chooseFile(title, defaultExtension, true);
}

// The file dialog is told not to ask about overwriting, because the question for a report is a
// different one. The flag in SaveChoice is true only when the user picked Replace; a file that
// does not exist yet gives false, as there is nothing to replace.
std::optional<SaveChoice> QtUi::saveReport(const std::string& title, const std::string& defaultExtension) {
    const auto path = chooseFile(title, defaultExtension, false);
    if (!path) return std::nullopt;
    if (!QFileInfo::exists(QString::fromStdString(*path))) return SaveChoice{*path, false};
    // The report is appended to: the question says so, and Replace replaces.
    QMessageBox box(dialogParent());
    box.setWindowTitle(QString::fromStdString(title));
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("%1 already exists. Append the new results to it?")
                    .arg(QFileInfo(QString::fromStdString(*path)).fileName()));
    box.setInformativeText(tr("Append adds them after what the file holds; Replace starts the file afresh."));
    QPushButton* append = box.addButton(tr("&Append"), QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton(tr("&Replace"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(append);
    const OrdinaryPointer arrow(cursorOverridden_);
    box.exec();
    if (box.clickedButton() == append) return SaveChoice{*path, false};
    if (box.clickedButton() == replace) return SaveChoice{*path, true};
    // Cancel, Escape and closing the box all end here, and the caller gets no file.
    return std::nullopt;
}

std::optional<std::string> QtUi::chooseFile(const std::string& title, const std::string& defaultExtension,
                                            bool confirmOverwrite) {
    QFileDialog dialog(dialogParent(), QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QString suffix = QString::fromStdString(defaultExtension);
    dialog.setDefaultSuffix(suffix);
    QStringList filters;
    if (!suffix.isEmpty()) filters << tr("Data files (*.%1)").arg(suffix);
    filters << tr("All files (*)");
    dialog.setNameFilters(filters);
    // Starts where the last file was chosen during this run, or in the current folder the first
    // time.
    dialog.setDirectory(saveFolder_.isEmpty() ? QString::fromStdString(sys().currentFolder()) : saveFolder_);

    const OrdinaryPointer arrow(cursorOverridden_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    QString path = chosen.first();
    // "All files" lets a name through without the suffix; the reports always carry it.
    if (!suffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        if (!path.endsWith(QLatin1Char('.'))) path += QLatin1Char('.');
        path += suffix;
    }
    saveFolder_ = QFileInfo(path).absolutePath();
    const std::string chosenPath = QDir::toNativeSeparators(path).toStdString();
    // A file chosen twice is listed once, at the place of its first choice.
    if (std::find(savedFiles_.begin(), savedFiles_.end(), chosenPath) == savedFiles_.end())
        savedFiles_.push_back(chosenPath);
    return chosenPath;
}

std::optional<std::string> QtUi::inputText(const InputDialog& dialog) {
    InputDialog shown = dialog;
    const QString key = QStringLiteral("dialogs/") + QString::fromStdString(dialog.name);
    if (dialog.remembered) {
        const std::string last = hostSettings().value(key).toString().toStdString();
        // The stored text comes from an earlier run and may break the rules of the dialog as it is
        // now, so it is offered only if accepts() takes it; otherwise the caller's initial text
        // stands.
        if (!last.empty() && dialog.accepts(last)) shown.initialText = last;
    }
    InputDialogWindow window(shown, dialogParent());
    const OrdinaryPointer arrow(cursorOverridden_);
    auto text = window.ask();
    // Saved only after an accepted answer, so cancelling leaves the remembered text as it was.
    if (text && dialog.remembered) hostSettings().setValue(key, QString::fromStdString(*text));
    return text;
}

std::optional<FormAnswers> QtUi::form(const FormDialog& dialog) {
    QDialog window(dialogParent());
    window.setObjectName(QString::fromStdString(dialog.name));
    window.setWindowTitle(QString::fromStdString(dialog.title));
    auto* layout = new QVBoxLayout(&window);
    auto* fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(fields);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &window);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);

    QSettings settings = hostSettings();
    const QString group = QStringLiteral("forms/") + QString::fromStdString(dialog.name) + QLatin1Char('/');
    // answers has one reader per field, in the order of dialog.fields, whichever kind of control
    // the field has. texts holds the line edits alone, so its indices differ from the field
    // numbers as soon as a choice field comes before a text field.
    std::vector<std::function<std::string()>> answers;
    std::vector<QLineEdit*> texts;
    // Enables OK only while every text field is accepted. t advances over text fields alone: for
    // text, choice, text it reads texts[0] and texts[1]. After the first refusal accepts() is no
    // longer called and t stands still, which does no harm as the result is already settled. All
    // line edits must exist before this runs, or texts would be read past its end.
    const auto check = [&dialog, &texts, ok] {
        bool all = true;
        std::size_t t = 0;
        for (const FormField& field : dialog.fields)
            if (field.choices.empty()) all = all && field.accepts(texts[t++]->text().toStdString());
        ok->setEnabled(all);
    };
    for (const FormField& field : dialog.fields) {
        std::string initial = field.initialText;
        if (dialog.remembered) {
            const std::string last = settings.value(group + QString::fromStdString(field.name)).toString().toStdString();
            if (!last.empty() && field.accepts(last)) initial = last;
        }
        QWidget* control = nullptr;
        if (!field.choices.empty()) {
            auto* box = new QComboBox(&window);
            for (const std::string& c : field.choices) box->addItem(QString::fromStdString(c));
            // In a box that cannot be edited, a text that matches no item changes nothing, so the
            // first choice stays selected.
            box->setCurrentText(QString::fromStdString(initial));
            answers.push_back([box] { return box->currentText().toStdString(); });
            control = box;
        } else {
            auto* edit = new QLineEdit(QString::fromStdString(initial), &window);
            // Connected after the initial text was given to the constructor, so building the form
            // does not trigger check() while texts is still incomplete.
            QObject::connect(edit, &QLineEdit::textChanged, &window, check);
            answers.push_back([edit] { return edit->text().toStdString(); });
            texts.push_back(edit);
            control = edit;
        }
        control->setObjectName(QString::fromStdString(field.name));
        control->setToolTip(QString::fromStdString(field.help));
        auto* label = new QLabel(QString::fromStdString(field.label), &window);
        label->setBuddy(control);
        fields->addRow(label, control);
        if (!field.help.empty()) {
            auto* help = new QLabel(QString::fromStdString(field.help), &window);
            help->setWordWrap(true);
            help->setStyleSheet(QStringLiteral("color: palette(mid);"));
            fields->addRow(QString(), help);
        }
    }
    // The first run, now that all fields are there: initial texts that are not accepted leave OK
    // greyed from the start.
    check();
    window.setMinimumWidth(420);
    const OrdinaryPointer arrow(cursorOverridden_);
    if (window.exec() != QDialog::Accepted) return std::nullopt;
    FormAnswers result;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        result.push_back(answers[i]());
        // check() looks at text fields only, so this is where a choice is put to its accepts(). A
        // refused answer gives the caller the same empty result as Cancel, and since saving waits
        // for the loop below, none of the answers is remembered.
        if (!dialog.fields[i].accepts(result.back())) return std::nullopt;
    }
    if (dialog.remembered)
        for (std::size_t i = 0; i < result.size(); ++i)
            settings.setValue(group + QString::fromStdString(dialog.fields[i].name), QString::fromStdString(result[i]));
    return result;
}

// Reports within 50 ms of the last one shown are dropped, except the first of a task and the last.
// So 10 of 10 is shown even 1 ms after 9 of 10, and the text does not stop short of the end.
void QtUi::progress(const std::string& task, long done, long total) {
    const bool finished = done < 0 || (total > 0 && done >= total);
    const bool newTask = task != progressTask_ || !progressShown_.isValid();
    if (!finished && !newTask && progressShown_.elapsed() < kProgressIntervalMs) return;
    // Forgetting the name at the end makes the next report count as a new task, so the same task
    // run again straight away shows its first report without waiting.
    progressTask_ = finished ? std::string() : task;
    progressShown_.start();
    emit progressReported(progressText(task, done, total), finished);
    // Lets the status bar repaint and Cancel be pressed, without letting anyone start something
    // else meanwhile.
    passEvents();
}

}  // namespace kervano::gui
