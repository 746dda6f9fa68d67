#pragma once
// The desktop as the tests drive it: the host's main window with the real plug-ins, the recording
// UI answering the dialogs of the commands, and a fresh folder that is also the current folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <qpa/qwindowsysteminterface.h>

#include "apps/cli/cli.h"
#include "apps/gui/gui.h"
#include "platform/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace kervano::desktop_test {

inline const QString kMorphometry = QStringLiteral("KervanoMorphometry");
inline const QString kGenetics = QStringLiteral("KervanoGenetics");

inline QString samplePoints() { return QStringLiteral(KERVANO_DATA_DIR "/sample-points.txt"); }
inline QString samplePhenotypes() { return QStringLiteral(KERVANO_DATA_DIR "/sample-phenotypes.txt"); }

// Acts on the modal dialogs as they come up, one answer each, in order.
class DialogUser : public QObject {
public:
    explicit DialogUser(std::deque<std::function<void(QWidget*)>> answers) : answers_(std::move(answers)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog == last_ || answers_.empty()) return;
            last_ = dialog;
            auto answer = std::move(answers_.front());
            answers_.pop_front();
            answer(dialog);
        });
        timer_.start(5);
    }
    bool done() const { return answers_.empty(); }

private:
    std::deque<std::function<void(QWidget*)>> answers_;
    QPointer<QWidget> last_;
    QTimer timer_;
};

// Types the file's name into the save dialog and presses Return.
inline std::function<void(QWidget*)> saveAs(const std::string& path) {
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr) << "expected the save dialog";
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(path));
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// Types into the one-line input dialog and presses Continue.
inline std::function<void(QWidget*)> type(const QString& text) {
    return [text](QWidget* w) {
        auto* dialog = qobject_cast<gui::InputDialogWindow*>(w);
        ASSERT_NE(dialog, nullptr) << "expected an input dialog";
        dialog->textBox()->selectAll();
        QTest::keyClicks(dialog->textBox(), text);
        QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
    };
}

// Presses OK in a settings dialog as it opens.
inline std::function<void(QWidget*)> acceptSettings() {
    return [](QWidget* w) {
        auto* buttons = w->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr) << "expected a settings dialog";
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    };
}

// A click on the widget as the window system delivers one: queued with the input the user gives,
// reaching the widget only when the application next takes input.
inline void clickLater(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

class Desktop : public ::testing::Test {
protected:
    Desktop() : services_(&ui_, nullptr), previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
        catalogue_.scan();
        window_ = std::make_unique<gui::MainWindow>(qtUi_, catalogue_);
        window_->show();
    }
    ~Desktop() override {
        window_.reset();
        std::filesystem::current_path(previous_);
    }

    gui::MainWindow& window() { return *window_; }
    // The window of an open analysis (a plug-in's own copy of its classes: reached as widgets).
    QWidget* analysis(const QString& component) {
        PluginEntry* entry = window_->analysisEntry(component);
        return entry ? entry->window() : nullptr;
    }
    // Triggers the action of a command of an open analysis.
    void press(const QString& component, const char* key) {
        QWidget* w = analysis(component);
        ASSERT_NE(w, nullptr);
        QAction* action = w->findChild<QAction*>(QString::fromLatin1(key));
        ASSERT_NE(action, nullptr) << key;
        action->trigger();
    }

    test_support::ScratchDir dir_;
    RecordingUi ui_;
    ScopedServices services_;
    std::filesystem::path previous_;
    gui::QtUi qtUi_;
    gui::PluginCatalogue catalogue_{QStringLiteral(KERVANO_PLUGIN_DIR)};
    std::unique_ptr<gui::MainWindow> window_;
};

}  // namespace kervano::desktop_test
