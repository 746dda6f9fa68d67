#pragma once
// The manifest of an installation's plug-ins: the file plugins.sha256 of the plug-in folder,
// written when the plug-ins are installed (and when they are built, in the build tree), one line
// per plug-in file with its SHA-256 and its name, as sha256sum writes them:
//   <64 hexadecimal digits>  <file name>
// The host loads only the files it lists, with those contents.
#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace kervano::gui {

inline constexpr const char* kPluginManifestName = "plugins.sha256";

struct PluginManifest {
    std::map<QString, QByteArray> files;  // file name -> SHA-256, lower-case hexadecimal
    QString problem;                      // why the manifest cannot be used ("" when it can)
};

// The manifest of folder: its files, or the problem (missing, unreadable, larger than a manifest
// is, or a line that is not a SHA-256 and the name of a file of the folder).
PluginManifest readPluginManifest(const QString& folder);

// The SHA-256 of the file's bytes in lower-case hexadecimal, or nothing when it cannot be read.
std::optional<QByteArray> fileSha256(const QString& path);

}  // namespace kervano::gui
