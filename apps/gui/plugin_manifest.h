#pragma once
// The manifest of an installation's plug-ins (platform/plugin_manifest.h) as the host reads it
// from its plug-in folder, and the SHA-256 of a plug-in file.
#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

#include "platform/platform.h"

namespace kervano::gui {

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
