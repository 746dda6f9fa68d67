/*
 * Drives QtUi and makeMessageBox with real Qt widgets and checks what the caller gets back. A
 * modal call blocks until its dialog closes, so each test first hands whenModal a callback that
 * will act on the dialog, and only then makes the call that opens it. The callback answers the
 * dialog and copies what it saw into locals, which are checked after the call returns. Tests with
 * many variants walk a table of cases and name the current one with SCOPED_TRACE. Cursor and
 * progress behaviour is observed through the application's override cursor and through signal
 * spies.
 */
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "apps/gui/gui.h"
#include "host_test_support.h"

namespace kervano::gui {
namespace {

using host_test::whenModal;
using test_support::ScratchDir;
using Button = QMessageBox::StandardButton;

// What one style number must produce. The escape button is listed apart from the default because
// the two often differ: style 1 confirms with Ok but escapes with Cancel.
struct BoxCase {
    int style;
    QMessageBox::Icon icon;
    std::vector<Button> buttons;
    Button defaultButton;
    Button escapeButton;
};

// Folds the list into Qt's flag set, starting from no flags. Order and duplicates are lost in the
// result, so the test also compares the number of buttons.
QMessageBox::StandardButtons flagsOf(const std::vector<Button>& buttons) {
    QMessageBox::StandardButtons flags;
    for (const Button b : buttons) flags |= b;
    return flags;
}

TEST(HostQtUi, BoxesFollowTheirStyle) {
    // A style is a sum: the low part picks the buttons, 16 to 64 the icon, and 256 or 512 moves
    // the default to the second or third button. So 292 is 4 + 32 + 256: Yes and No, the question
    // icon, and No as default. In the same way 3 + 32 + 512 makes Cancel, the third button, the
    // default.
    const std::vector<BoxCase> cases = {
        {0, QMessageBox::NoIcon, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok},
        {16, QMessageBox::Critical, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok},
        {32, QMessageBox::Question, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok},
        {48, QMessageBox::Warning, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok},
        {64, QMessageBox::Information, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Ok},
        {1, QMessageBox::NoIcon, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Ok, QMessageBox::Cancel},
        {1 + 256, QMessageBox::NoIcon, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Cancel,
         QMessageBox::Cancel},
        {2 + 48, QMessageBox::Warning, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
         QMessageBox::Abort, QMessageBox::Abort},
        {2 + 512, QMessageBox::NoIcon, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
         QMessageBox::Ignore, QMessageBox::Abort},
        {3, QMessageBox::NoIcon, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::Yes,
         QMessageBox::Cancel},
        {3 + 32 + 512, QMessageBox::Question, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
         QMessageBox::Cancel, QMessageBox::Cancel},
        {4, QMessageBox::NoIcon, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes, QMessageBox::No},
        {4 + 256, QMessageBox::NoIcon, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No, QMessageBox::No},
        {292, QMessageBox::Question, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No, QMessageBox::No},
        {5 + 16, QMessageBox::Critical, {QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Retry,
         QMessageBox::Cancel},
        // A default past the last button falls back to the first.
        {4 + 512, QMessageBox::NoIcon, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes, QMessageBox::No},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        // The angle brackets matter: if the box took its text for rich text, "<two>" could vanish
        // as a tag. The text and format checks below hold the box to showing messages literally.
        const auto box = makeMessageBox("line one\nline <two>", c.style, "KERVANO");
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), flagsOf(c.buttons));
        // standardButtons() reports only buttons with a standard flag, so a count over buttons()
        // is what would reveal an additional custom one.
        EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.buttons.size()));
        // Fatal, because the next line looks up the button through this pointer. It ends the whole
        // test, so later styles are not tried after such a failure.
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->escapeButton()), c.escapeButton);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("KERVANO"));
        EXPECT_EQ(box->text(), QStringLiteral("line one\nline <two>"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
}

// The answer depends on the button and not on the style: Cancel gives 2 under styles 1, 3 and 5,
// and Yes gives 6 under both 3 and 292.
TEST(HostQtUi, TheButtonClickedIsTheAnswer) {
    struct Case {
        int style;
        Button click;
        int answer;
    };
    const std::vector<Case> cases = {
        {0, QMessageBox::Ok, 1},     {1, QMessageBox::Ok, 1},    {1, QMessageBox::Cancel, 2},
        {2, QMessageBox::Abort, 3},  {2, QMessageBox::Retry, 4}, {2, QMessageBox::Ignore, 5},
        {3, QMessageBox::Yes, 6},    {3, QMessageBox::No, 7},    {3, QMessageBox::Cancel, 2},
        {292, QMessageBox::Yes, 6},  {4, QMessageBox::No, 7},    {5, QMessageBox::Retry, 4},
        {5, QMessageBox::Cancel, 2},
    };
    QtUi qtUi;
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + ", answer " + std::to_string(c.answer));
        QString title;
        QString text;
        // Has to be set up before messageBox, which does not return until the click ends the box.
        // Title and text are copied while the box is open, so the checks afterwards need no
        // pointer to it.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            QTest::mouseClick(box->button(c.click), Qt::LeftButton);
        });
        EXPECT_EQ(qtUi.messageBox("Save the\nreport?", c.style, "Morphometry"), c.answer);
        EXPECT_EQ(title, QStringLiteral("Morphometry"));
        EXPECT_EQ(text, QStringLiteral("Save the\nreport?"));
    }
}

TEST(HostQtUi, EscapeAndEnterGiveTheEscapeAndDefaultAnswers) {
    struct Case {
        int style;
        Qt::Key key;
        int answer;
    };
    // With a single Ok button, Escape still answers 1. Style 2 has no Cancel, so Escape gives
    // Abort, 3; style 4 gives No, 7. Return follows the default button: 257 is 1 + 256, which
    // makes Cancel the default and the answer 2, and 2 + 256 selects Retry, 4.
    const std::vector<Case> cases = {
        {0, Qt::Key_Escape, 1},   {1, Qt::Key_Escape, 2}, {2, Qt::Key_Escape, 3},       {3, Qt::Key_Escape, 2},
        {4, Qt::Key_Escape, 7},   {5, Qt::Key_Escape, 2}, {292, Qt::Key_Escape, 7},     {1, Qt::Key_Return, 1},
        {257, Qt::Key_Return, 2}, {4, Qt::Key_Return, 6}, {4 + 256, Qt::Key_Return, 7}, {2 + 256, Qt::Key_Return, 4},
    };
    QtUi qtUi;
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + ", key " + std::to_string(c.key));
        whenModal<QMessageBox>([&](QMessageBox* box) { QTest::keyClick(box, c.key); });
        EXPECT_EQ(qtUi.messageBox("text", c.style, "KERVANO"), c.answer);
    }
}

TEST(HostQtUi, ClosingABoxGivesItsEscapeAnswer) {
    QtUi qtUi;
    for (const int boxStyle : {0, 1, 3, 4, 292}) {
        SCOPED_TRACE("style " + std::to_string(boxStyle));
        whenModal<QMessageBox>([](QMessageBox* box) { box->close(); });
        // Compares with escapeAnswer rather than literals, so the function and the real box must
        // agree. The literal answers for these five styles are fixed by the Escape cases of the
        // test above.
        EXPECT_EQ(qtUi.messageBox("text", boxStyle, "KERVANO"), escapeAnswer(boxStyle));
    }
}

TEST(HostQtUi, TheHourglassIsOneOverrideAndReportsTheBusyState) {
    QtUi qtUi;
    // Created before the first pointer change, since a spy records only signals emitted after it
    // is attached.
    QSignalSpy busy(&qtUi, &QtUi::busyChanged);
    EXPECT_FALSE(qtUi.busy());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Set twice on purpose. Qt keeps override cursors on a stack, so if each call pushed one, the
    // single return to Default further down would leave a wait cursor behind and the null check
    // there would fail.
    qtUi.setMousePointer(pointer::Hourglass);
    qtUi.setMousePointer(pointer::Hourglass);
    EXPECT_TRUE(qtUi.busy());
    EXPECT_EQ(qtUi.mousePointer(), pointer::Hourglass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // A box of a running command shows the ordinary pointer.
    Qt::CursorShape inBox = Qt::BlankCursor;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        // BlankCursor stands for "no override cursor at all", so both a missing override and a
        // wrong shape fail the comparison with ArrowCursor.
        inBox = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::BlankCursor;
        box->accept();
    });
    qtUi.messageBox("text", 0, "KERVANO");
    EXPECT_EQ(inBox, Qt::ArrowCursor);
    // The arrow belongs to the box alone: once it closes, the wait cursor must be back, since the
    // command is still running.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    qtUi.setMousePointer(pointer::Default);
    EXPECT_FALSE(qtUi.busy());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Resetting a pointer that is already the default must emit nothing; the signal count below
    // covers this call too.
    qtUi.setMousePointer(pointer::Default);

    // One signal for going busy and one for going idle, despite four pointer calls and a box in
    // between. The check is fatal because the next lines index both entries.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
}

TEST(HostQtUi, ProgressTexts) {
    struct Case {
        const char* task;
        long done;
        long total;
        const char* text;
    };
    // A total of 0 means the length is unknown, so the text counts iterations, or shows just the
    // task name while the count is 0. With a known total even 0 is written out, as in "0/10". A
    // done value of -1 marks the end of the task.
    const std::vector<Case> cases = {
        {"GLSF", 0, 0, "GLSF..."},
        {"GLSF", 12, 0, "GLSF: iteration 12"},
        {"Relative warps", 3, 10, "Relative warps: 3/10"},
        {"Relative warps", 0, 10, "Relative warps: 0/10"},
        {"GLSF", -1, 0, "GLSF: done"},
    };
    for (const Case& c : cases) EXPECT_EQ(progressText(c.task, c.done, c.total), QString::fromLatin1(c.text));
}

TEST(HostQtUi, ProgressShowsTheFirstAndLastReportsAndThrottlesTheRest) {
    QtUi qtUi;
    QSignalSpy shown(&qtUi, &QtUi::progressReported);
    constexpr long kReports = 2000;
    // 2000 reports in a tight loop, far faster than anyone could read. The first has i = 0 and no
    // total, hence the text "GLSF..." expected below.
    for (long i = 0; i < kReports; ++i) qtUi.progress("GLSF", i, 0);
    qtUi.progress("GLSF", -1, 0);
    qtUi.progress("Relative warps", 1, 4);

    // Three reports are certain to show: the first, the finished one and the first of the new
    // task. How many of the others get through is left open, so only bounds are checked.
    ASSERT_GE(shown.count(), 3);
    EXPECT_LT(shown.count(), kReports);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("GLSF..."));
    EXPECT_FALSE(shown.at(0).at(1).toBool());
    // The new task's report comes last, so the finished one is second from the end. Its second
    // signal argument is true, whereas the opening report carries false.
    const auto done = shown.at(shown.count() - 2);
    EXPECT_EQ(done.at(0).toString(), QStringLiteral("GLSF: done"));
    EXPECT_TRUE(done.at(1).toBool());
    // A new task is shown at once.
    EXPECT_EQ(shown.at(shown.count() - 1).at(0).toString(), QStringLiteral("Relative warps: 1/4"));
}

TEST(HostQtUi, SaveAsReturnsTheChosenPathWithItsSuffix) {
    const ScratchDir dir;
    QtUi qtUi;
    struct Case {
        const char* typed;
        const char* chosen;
    };
    // The default suffix is added only to a name that has none: "report" becomes "report.dat",
    // while "other.txt" keeps its own ending.
    const std::vector<Case> cases = {{"report", "report.dat"}, {"report.dat", "report.dat"}, {"other.txt", "other.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts as the opposite of the expected mode, so the later check can pass only if the
        // callback really ran and read the dialog.
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        bool nonNative = false;
        QString title;
        QString suffix;
        QStringList filters;
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            mode = dialog->acceptMode();
            nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
            title = dialog->windowTitle();
            suffix = dialog->defaultSuffix();
            filters = dialog->nameFilters();
            // The folder is set before the file, because the typed name is relative and is meant
            // to land in the scratch folder.
            dialog->setDirectory(QString::fromStdString(dir.path()));
            dialog->selectFile(QString::fromLatin1(c.typed));
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept, protected there
        });
        const auto path = qtUi.saveAs("Save distances file", "dat");
        // Fatal, as the path is dereferenced on the next line.
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, dir.file(c.chosen));
        EXPECT_EQ(mode, QFileDialog::AcceptSave);
        EXPECT_TRUE(nonNative);
        EXPECT_EQ(title, QStringLiteral("Save distances file"));
        EXPECT_EQ(suffix, QStringLiteral("dat"));
        EXPECT_EQ(filters, QStringList({QStringLiteral("Data files (*.dat)"), QStringLiteral("All files (*)")}));
    }
}

TEST(HostQtUi, SaveAsStartsWhereTheLastOneWentAndCancelGivesNothing) {
    const ScratchDir dir;
    QtUi qtUi;
    // The accepted save is what sets the folder: the dialog is moved to the scratch directory
    // here, and the next one must open there without being told.
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(QString::fromStdString(dir.path()));
        dialog->selectFile(QStringLiteral("first"));
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_EQ(qtUi.saveAs("Save distances file", "dat"), dir.file("first.dat"));

    QString startFolder;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // Read before the dialog is rejected, while it still shows the folder it opened with.
        startFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_EQ(qtUi.saveAs("Save distances file", "dat"), std::nullopt);
    EXPECT_EQ(startFolder.toStdString(), dir.path());

    // Escape from the keyboard must come to the same as reject(): an empty optional, not an empty
    // path.
    whenModal<QFileDialog>([](QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(qtUi.saveAs("Save distances file", "dat"), std::nullopt);
}

TEST(HostQtUi, InputTextShowsTheDialogAndReturnsWhatWasConfirmed) {
    QtUi qtUi;
    // The last member decides whether a text is acceptable: not empty and numeric. "-0.5" passes,
    // so the continue button can confirm it.
    const InputDialog alpha{"frmInputALFA", "Enter ALPHA parameter:", "0",
                            [](const std::string& t) { return !t.empty() && isNumeric(t); }};
    QString name;
    whenModal<InputDialogWindow>([&](InputDialogWindow* dialog) {
        name = dialog->objectName();
        dialog->textBox()->setText(QStringLiteral("-0.5"));
        QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
    });
    EXPECT_EQ(qtUi.inputText(alpha), std::optional<std::string>("-0.5"));
    EXPECT_EQ(name, QStringLiteral("frmInputALFA"));

    // Closing the window counts as cancelling, so the caller gets no value, whatever the text box
    // held.
    whenModal<InputDialogWindow>([](InputDialogWindow* dialog) { dialog->close(); });
    EXPECT_EQ(qtUi.inputText(alpha), std::nullopt);
}

}  // namespace
}  // namespace kervano::gui
