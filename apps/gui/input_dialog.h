#pragma once
// The one-line input dialog (ALPHA, score index): a label, a text box and "&Continue", which is
// enabled exactly while the dialog's rule accepts the text.
#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "platform/platform.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kervano::gui {

class InputDialogWindow : public QDialog {
    Q_OBJECT
public:
    explicit InputDialogWindow(InputDialog dialog, QWidget* parent = nullptr);

    // Shows the dialog modally: the text when Continue was pressed, nothing when it was closed
    // any other way.
    std::optional<std::string> ask();

    // Whether the rule accepts text; a rule that throws does not.
    bool acceptable(const QString& text) const;

    QLabel* label() const { return label_; }
    QLineEdit* textBox() const { return textBox_; }
    QPushButton* continueButton() const { return continue_; }

private:
    void textChanged();
    void continuePressed();

    InputDialog dialog_;
    QLabel* label_;
    QLineEdit* textBox_;
    QPushButton* continue_;
    std::optional<std::string> confirmed_;
};

}  // namespace kervano::gui
