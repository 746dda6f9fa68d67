#pragma once
// The desktop as the tests drive it: the host's main window with the real plug-ins, the recording
// UI answering the dialogs of the commands, and a fresh folder that is also the current folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QString>
#include <filesystem>
#include <memory>

#include "apps/gui/gui.h"
#include "platform/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace kervano::desktop_test {

inline const QString kMorphometry = QStringLiteral("KervanoMorphometry");
inline const QString kGenetics = QStringLiteral("KervanoGenetics");

inline QString samplePoints() { return QStringLiteral(KERVANO_DATA_DIR "/sample-points.txt"); }
inline QString samplePhenotypes() { return QStringLiteral(KERVANO_DATA_DIR "/sample-phenotypes.txt"); }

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
