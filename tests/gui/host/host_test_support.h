#pragma once
// What the host tests share: answering a modal dialog from inside its own event loop, and a
// plug-in folder of the test plug-ins.
#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

// Readable QStrings in the failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << '}';
}

namespace host_test {

// Runs act on the modal dialog of type T once the code under test has shown it. act must close
// the dialog; the test fails when the dialog on top is not a T or act leaves it open (it is then
// closed, so that the test goes on).
template <class T>
void whenModal(std::function<void(T*)> act) {
    QTimer::singleShot(0, qApp, [act] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog of the expected type is shown";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        const QPointer<QWidget> shown(dialog);
        act(dialog);
        if (shown && shown->isVisible()) {
            ADD_FAILURE() << "the dialog is still open";
            shown->close();
        }
    });
}

inline std::string builtPlugin(const std::string& name) {
    return std::string(KERVANO_TEST_PLUGINS) + "/lib" + name + ".so";
}

// Copies the named test plug-ins (HostTestAnalysis, ...) into the folder.
inline void copyPlugins(const kervano::test_support::ScratchDir& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        std::filesystem::copy_file(builtPlugin(name), folder.file("lib" + name + ".so"));
}

// The host's settings, emptied (in the test locations).
inline void clearHostSettings() {
    QSettings settings(QStringLiteral("Kervano"), QStringLiteral("kervano-gui"));
    settings.clear();
    settings.sync();
}

}  // namespace host_test
