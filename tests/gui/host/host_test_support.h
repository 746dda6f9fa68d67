#pragma once
// What the host tests share: answering a modal dialog from inside its own event loop, and a
// plug-in folder of the test plug-ins.
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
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

// Lists files of the folder in its manifest as an installation does, each with the SHA-256 of
// its bytes, in place of what the manifest listed.
inline void listInManifest(const kervano::test_support::ScratchDir& folder, const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& name : files) {
        QFile file(QString::fromStdString(folder.file(name)));
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + name);
        text += QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString() + "  " + name + "\n";
    }
    folder.write("plugins.sha256", text);
}

// Every file of the folder (not the manifest itself) listed in its manifest.
inline void listAllInManifest(const kervano::test_support::ScratchDir& folder) {
    std::vector<std::string> files;
    for (const std::string& name : folder.names())
        if (name != "plugins.sha256" && std::filesystem::is_regular_file(folder.file(name))) files.push_back(name);
    listInManifest(folder, files);
}

// Copies the named test plug-ins (HostTestAnalysis, ...) into the folder, listed in its manifest
// as an installation lists them.
inline void copyPlugins(const kervano::test_support::ScratchDir& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        std::filesystem::copy_file(builtPlugin(name), folder.file("lib" + name + ".so"));
    listAllInManifest(folder);
}

// The host's settings, emptied (in the test locations).
inline void clearHostSettings() {
    QSettings settings(QStringLiteral("Kervano"), QStringLiteral("kervano-gui"));
    settings.clear();
    settings.sync();
}

}  // namespace host_test
