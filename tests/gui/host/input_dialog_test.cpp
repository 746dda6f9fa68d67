/*
 * Checks the dialog that asks for one value: a rule over the text decides whether Continue is
 * enabled, and ask() gives back the confirmed text or nothing. Two dialogs, one for an index and
 * one for a parameter, supply most of the cases. Since ask() does not return until the window is
 * dismissed, the tests that call it first hand whenModal a callback, which then plays the user by
 * typing, clicking or pressing keys.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

#include "apps/gui/gui.h"
#include "host_test_support.h"

namespace kervano::gui {
namespace {

using host_test::whenModal;

// Neither sign nor size is limited: "-1" and "1E3" pass, while empty and non-numeric text is
// refused.
bool alphaRule(const std::string& t) { return !t.empty() && isNumeric(t); }

// The range is open at 0 and closed at 12, and fractions count: "0.5" and "12" pass, "0" and "13"
// do not. The numeric check comes first so that localeValue sees only text isNumeric has accepted.
bool indexRule(const std::string& t) {
    if (t.empty() || !isNumeric(t)) return false;
    const double value = localeValue(t);
    return value > 0 && value <= 12;
}

// The initial text of each dialog satisfies its own rule, so both windows start with Continue
// enabled.
InputDialog alphaDialog() { return {"frmInputALFA", "Enter ALPHA parameter:", "0", alphaRule}; }
InputDialog indexDialog() { return {"frmInputANOVAindex", "Enter index value (1-12):", "1", indexRule}; }

TEST(HostInputDialog, ShowsItsNameLabelAndInitialText) {
    const InputDialogWindow window(indexDialog());
    EXPECT_EQ(window.objectName(), QStringLiteral("frmInputANOVAindex"));
    EXPECT_TRUE(window.windowTitle().isEmpty());
    EXPECT_EQ(window.label()->text(), QStringLiteral("Enter index value (1-12):"));
    EXPECT_EQ(window.textBox()->text(), QStringLiteral("1"));
    EXPECT_EQ(window.continueButton()->text(), QStringLiteral("&Continue"));
    EXPECT_TRUE(window.continueButton()->isDefault());
    EXPECT_TRUE(window.continueButton()->isEnabled());
    // Qt derives Alt+C from the ampersand in "&Continue", so changing the caption would change the
    // shortcut too.
    EXPECT_EQ(window.continueButton()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
}

TEST(HostInputDialog, ContinueIsEnabledExactlyWhileTheRuleAcceptsTheText) {
    struct Case {
        // The factory's address serves as the case's tag: comparing it with indexDialog picks the
        // window and the trace text.
        InputDialog (*dialog)();
        const char* text;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {indexDialog, "0", false},     {indexDialog, "13", false},  {indexDialog, "abc", false},
        {indexDialog, "-1", false},    {indexDialog, "", false},    {indexDialog, "12 5", false},
        {indexDialog, "12", true},     {indexDialog, "1", true},    {indexDialog, "0.5", true},
        {indexDialog, "2.5", true},    {indexDialog, " 3 ", true},  {alphaDialog, "", false},
        {alphaDialog, "-", false},     {alphaDialog, "1.5;2", false}, {alphaDialog, "x", false},
        {alphaDialog, "0", true},      {alphaDialog, "-1", true},   {alphaDialog, "1E3", true},
        {alphaDialog, "-0.25", true},
    };
    // Each text is typed into one window after another, so every change is re-checked.
    InputDialogWindow index(indexDialog());
    InputDialogWindow alpha(alphaDialog());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog == indexDialog ? "index " : "alpha ") + "\"" + c.text + "\"");
        InputDialogWindow& window = c.dialog == indexDialog ? index : alpha;
        window.textBox()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(window.continueButton()->isEnabled(), c.enabled);
    }
}

TEST(HostInputDialog, ARuleThatThrowsRefusesTheText) {
    // The rule fails in three ways. The int matters because it does not derive from
    // std::exception, so a handler for that type alone would let it through.
    const InputDialog dialog{"frmInput", "Value:", "fine", [](const std::string& t) -> bool {
                                 if (t == "boom") throw std::runtime_error("rule failed");
                                 if (t == "raise") raise(err::Overflow);
                                 if (t == "odd") throw 42;
                                 return !t.empty();
                             }};
    InputDialogWindow window(dialog);
    EXPECT_TRUE(window.continueButton()->isEnabled());
    for (const char* text : {"boom", "raise", "odd"}) {
        SCOPED_TRACE(text);
        window.textBox()->setText(QString::fromLatin1(text));
        EXPECT_FALSE(window.continueButton()->isEnabled());
        // An accepted text between the failures makes each refusal count: a button stuck disabled
        // after "boom" would otherwise satisfy "raise" and "odd" as well.
        window.textBox()->setText(QStringLiteral("fine again"));
        EXPECT_TRUE(window.continueButton()->isEnabled());
    }
    // A rule that throws on the initial text starts disabled.
    InputDialogWindow failing({"frmInput", "Value:", "boom", dialog.acceptable});
    EXPECT_FALSE(failing.continueButton()->isEnabled());
}

TEST(HostInputDialog, ContinueReturnsTheText) {
    InputDialogWindow window(indexDialog());
    whenModal<InputDialogWindow>([](InputDialogWindow* dialog) {
        dialog->textBox()->setText(QStringLiteral("7"));
        QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
    });
    // The answer is what the box held at the click, not the initial "1".
    EXPECT_EQ(window.ask(), std::optional<std::string>("7"));
}

TEST(HostInputDialog, EnterPressesContinueOnlyWhenItIsEnabled) {
    InputDialogWindow window(indexDialog());
    bool stillOpen = false;
    // stillOpen is read inside the callback, between the two presses. The result alone would not
    // do: a dialog closed by the first Return could still hand back "12", which is put in the box
    // afterwards.
    whenModal<InputDialogWindow>([&](InputDialogWindow* dialog) {
        dialog->textBox()->setText(QStringLiteral("13"));
        QTest::keyClick(dialog->textBox(), Qt::Key_Return);
        stillOpen = dialog->isVisible();
        dialog->textBox()->setText(QStringLiteral("12"));
        QTest::keyClick(dialog->textBox(), Qt::Key_Return);
    });
    EXPECT_EQ(window.ask(), std::optional<std::string>("12"));
    EXPECT_TRUE(stillOpen);
}

TEST(HostInputDialog, EscapeAndClosingReturnNothing) {
    InputDialogWindow window(indexDialog());
    whenModal<InputDialogWindow>([](InputDialogWindow* dialog) {
        // "3" satisfies the rule, so the empty result can come only from the way the dialog was
        // left.
        dialog->textBox()->setText(QStringLiteral("3"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(window.ask(), std::nullopt);

    whenModal<InputDialogWindow>([](InputDialogWindow* dialog) {
        dialog->textBox()->setText(QStringLiteral("3"));
        dialog->close();
    });
    EXPECT_EQ(window.ask(), std::nullopt);

    // Confirmed once, then closed: the earlier text is not returned again.
    whenModal<InputDialogWindow>([](InputDialogWindow* dialog) { QTest::mouseClick(dialog->continueButton(), Qt::LeftButton); });
    // The callback types nothing, so "3" is the text left in the box by the dismissed round:
    // reusing the window does not reset it.
    EXPECT_EQ(window.ask(), std::optional<std::string>("3"));
    whenModal<InputDialogWindow>([](InputDialogWindow* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(window.ask(), std::nullopt);
}

}  // namespace
}  // namespace kervano::gui
