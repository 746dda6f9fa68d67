// The one QApplication of a test program that shows widgets, made before the first test and
// destroyed after the last; listing the tests needs none. Settings go to Qt's test locations,
// never the user's, and to a folder of this process's own, since the tests run in parallel.
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        settings_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(settings_->isValid());
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, settings_->path());
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        app_ = new QApplication(argc_, argv_);
        // As the desktop has it (gui_app.cpp).
        std::setlocale(LC_NUMERIC, "C");
        std::setlocale(LC_MESSAGES, "C");
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
        settings_.reset();
    }

private:
    int argc_ = 1;
    char name_[16] = "kervano-tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
    std::unique_ptr<QTemporaryDir> settings_;
};

[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
