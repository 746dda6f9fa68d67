/*
 * Asks for one line of text and returns it only if the caller's rule accepts it. Each edit runs
 * the rule through acceptable and sets the state of the Continue button; pressing it stores the
 * text and ends the modal loop, after which ask returns what was stored.
 */
#include "input_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kervano::gui {

InputDialogWindow::InputDialogWindow(InputDialog dialog, QWidget* parent)
    : QDialog(parent), dialog_(std::move(dialog)) {
    setObjectName(QString::fromStdString(dialog_.name));
    setWindowTitle(QString());
    setModal(true);

    label_ = new QLabel(QString::fromStdString(dialog_.label), this);
    // Plain text keeps markup in the label literal and lets an ampersand in it act as a shortcut
    // to its buddy, the text box.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    textBox_ = new QLineEdit(QString::fromStdString(dialog_.initialText), this);
    label_->setBuddy(textBox_);
    continue_ = new QPushButton(tr("&Continue"), this);
    // Enter presses the default button only while it is enabled.
    continue_->setDefault(true);
    continue_->setAutoDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(continue_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(textBox_);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    connect(textBox_, &QLineEdit::textChanged, this, &InputDialogWindow::textChanged);
    connect(continue_, &QPushButton::clicked, this, &InputDialogWindow::continuePressed);
    textBox_->selectAll();
    textBox_->setFocus();
    // The initial text was set before the signal was connected, so the button's first state is
    // worked out by hand.
    textChanged();
}

bool InputDialogWindow::acceptable(const QString& text) const {
    // The rule runs inside Qt's signal delivery, which no exception may cross.
    try {
        return dialog_.accepts(text.toStdString());
    } catch (...) {
        return false;
    }
}

void InputDialogWindow::textChanged() { continue_->setEnabled(acceptable(textBox_->text())); }

void InputDialogWindow::continuePressed() {
    const QString text = textBox_->text();
    // The rule is asked again at the moment of the press, so confirmed_ receives only text it has
    // just accepted.
    if (!acceptable(text)) return;
    confirmed_ = text.toStdString();
    accept();
}

std::optional<std::string> InputDialogWindow::ask() {
    // Cleared first so that a dialog used twice cannot return the answer of its earlier run.
    confirmed_.reset();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return confirmed_;
}

}  // namespace kervano::gui
